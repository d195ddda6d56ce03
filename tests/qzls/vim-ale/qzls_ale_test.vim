" Vim's ALE (Debian's vim-ale) with the README's lines as they stand, against qzls: the column of a
" diagnostic after a character of two bytes lands on the offending byte, as ALE takes `character` for
" a byte column. Run by CTest as `vim -N -u NONE -i NONE -n -es -S this-file`, with qzls on PATH;
" QZLS_README, QZLS_VIM_PACKAGE and QZLS_TEST_DIR name the README, editors/vim and a scratch folder.

function! s:Fail(text) abort
    call writefile(['qzls_ale_test: ' . a:text], '/dev/stderr')
    cquit!
endfunction

" The README's block of Vim lines.
function! s:ReadmeLines() abort
    let l:lines = readfile($QZLS_README)
    let l:start = index(l:lines, '```vim')
    if l:start < 0
        call s:Fail('the README has no ```vim block')
    endif
    let l:end = index(l:lines, '```', l:start + 1)
    return l:lines[l:start + 1 : l:end - 1]
endfunction

let &runtimepath = '/usr/share/vim-ale,' . $QZLS_VIM_PACKAGE . ',' . &runtimepath
filetype plugin on
runtime plugin/ale.vim
let g:ale_linters = {'qz': ['qzls']}
let g:ale_lint_delay = 0
let s:script = $QZLS_TEST_DIR . '/ale-lines.vim'
call writefile(s:ReadmeLines(), s:script)
execute 'source' fnameescape(s:script)

let s:file = $QZLS_TEST_DIR . '/edges.qz'
call writefile(['x = "é€" ^', '😀 y'], s:file)
execute 'edit' fnameescape(s:file)
if &filetype !=# 'qz'
    call s:Fail('the file type is ' . &filetype)
endif
ALELint

let s:found = []
for s:i in range(200)
    sleep 50m
    let s:found = ale#engine#GetLoclist(bufnr(''))
    if len(s:found) >= 2
        break
    endif
endfor
let s:columns = map(copy(s:found), '[v:val.lnum, v:val.col, v:val.end_col]')
" Byte columns, 1-based, as Vim counts them: `^` after the literal's five bytes of two characters, the
" emoji's four bytes on the second line.
let s:expected = [[1, stridx(getline(1), '^') + 1, stridx(getline(1), '^') + 1], [2, 1, 4]]
if s:columns != s:expected
    call s:Fail('diagnostics at ' . string(s:columns) . ', expected ' . string(s:expected))
endif
call writefile(['qzls_ale_test: ' . string(s:columns)], '/dev/stdout')
qall!
