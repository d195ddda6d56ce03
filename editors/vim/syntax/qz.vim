" Highlighting of qz source files, by the language's lexical rules: every byte is whitespace, a
" comment, a literal, a token or an error.
if exists('b:current_syntax')
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

syn case match
" Words are runs of ASCII letters, for \< and \> below: a digit ends a word as any other byte does.
syn iskeyword a-z,A-Z

" Where several items start at the same byte, the one defined last wins; so each error is defined
" before the valid form that it must give way to, and after the one that it overrides.
"
" A run over 65535 bytes is an error. Its start is matched without a look-behind, which would cost
" time quadratic in a long run's length, and by the backtracking engine (\%#=1), since the automaton
" engine builds a state for each of the 65536 counted bytes and slows every line down.

" Bytes of no class outside comments and literals: _ . ; ! & | ^, form feed, vertical tab, NUL,
" everything from 0x80 up.
syn match qzError /[^ \t\r\na-zA-Z0-9+\-*/%=,:()[\]{}<>#"]\+/

" A maximal run of letters: a keyword only when the whole run is one.
syn match qzIdentifier /[A-Za-z]\+/
syn match qzKeyword /\<\%(for\|while\|if\|elif\|else\|return\|func\)\>/
syn match qzError /\%#=1\<[A-Za-z]\{65536,}/

" A maximal run of digits: no sign, no point, no exponent. A long run starts at the start of a line
" or after a byte of another kind, taken as leading context (lc=1) since it may end the item before.
syn match qzNumber /[0-9]\+/
syn match qzError /\%#=1^[0-9]\{65536,}/
syn match qzError /\%#=1[^0-9][0-9]\{65536,}/ms=s+1,lc=1

" A maximal run of + - * / % = is one token and must be exactly + - * / % == or =.
syn match qzError /[-+*/%=]\+/
syn match qzOperator /[-+*/%=]\@1<!\%(==\|[-+*/%=]\)[-+*/%=]\@!/

" Each symbol is a token of its own; '<' and '>' are brackets, never operators.
syn match qzDelimiter /[()[\]{}<>]/
syn match qzSeparator /[,:]/

" A literal has no escapes and may span lines. A '#' toggles comment mode inside it too: up to the
" next '#' a '"' closes nothing, and all of it is text of the literal.
syn region qzString start=/"/ end=/"/ contains=qzStringComment
syn region qzStringComment start=/#/ end=/#/ contained

" A '#' toggles comment mode, across lines; an unclosed comment runs to the end of the file.
syn region qzComment start=/#/ end=/#/

" A comment or literal may have opened anywhere above, so only a scan from the top knows.
syn sync fromstart

hi def link qzKeyword Keyword
hi def link qzIdentifier Identifier
hi def link qzNumber Number
hi def link qzOperator Operator
hi def link qzDelimiter Delimiter
hi def link qzSeparator Delimiter
hi def link qzString String
hi def link qzStringComment qzString
hi def link qzComment Comment
hi def link qzError Error

let b:current_syntax = 'qz'

let &cpo = s:cpo_save
unlet s:cpo_save
