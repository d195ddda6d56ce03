" Comments and brackets of qz source files.
if exists('b:did_ftplugin')
  finish
endif
let b:did_ftplugin = 1

" The only comment is a block from one '#' to the next; there is no line comment.
setlocal commentstring=#%s#
setlocal comments=
setlocal formatoptions-=c formatoptions-=r formatoptions-=o
" '%' jumps between the brackets of the language, '<' and '>' among them.
setlocal matchpairs=(:),[:],{:},<:>
" A word is a run of letters: letters and digits never share a token.
setlocal iskeyword=a-z,A-Z

let b:undo_ftplugin = 'setlocal commentstring< comments< formatoptions< matchpairs< iskeyword<'
