" qzlex's diagnostics, with the default byte columns, in Vim's quickfix list under its default
" 'errorformat': :cc on each of them must put the cursor on the byte that qzlex's JSON output gives for
" that error. columns.qz puts its errors after tabs, wide and multi-byte characters and a combining mark.
" Run as
"   QZLEX_PATH=... QZ_FIXTURE=.../columns.qz vim -es -N -u NONE -i NONE -S vim-quickfix.vim
set encoding=utf-8
set errorformat&

function s:Check() abort
  let qzlex = shellescape($QZLEX_PATH)
  execute 'cd' fnameescape(fnamemodify($QZ_FIXTURE, ':h'))
  let file = fnamemodify($QZ_FIXTURE, ':t')
  let expected = map(json_decode(system(qzlex . ' --format=json --check -- ' . shellescape(file) . ' 2>/dev/null'))[0].errors,
        \ 'v:val.index')
  cgetexpr system(qzlex . ' --check --color=never -- ' . shellescape(file) . ' 2>&1')
  let entries = getqflist()
  let valid = filter(range(len(entries)), 'entries[v:val].valid')
  if len(valid) != len(expected)
    return [printf('the quickfix list has %d entries, qzlex found %d errors', len(valid), len(expected))]
  endif
  let failures = []
  for i in range(len(valid))
    execute 'silent cc' (valid[i] + 1)
    let landed = line2byte(line('.')) + col('.') - 2
    if landed != expected[i]
      call add(failures, printf('%s: landed on byte %d, the error is at byte %d', entries[valid[i]].text,
            \ landed, expected[i]))
    endif
  endfor
  return failures
endfunction

try
  let s:failures = s:Check()
catch
  let s:failures = [v:exception]
endtry
for s:failure in s:failures
  call writefile(['FAIL: ' . s:failure], '/dev/stderr', 'a')
endfor
execute (empty(s:failures) ? 'qall!' : 'cquit!')
