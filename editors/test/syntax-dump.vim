vim9script
# Writes the syntax group at every byte of the current buffer to g:qz_dump_file, one line of the
# file per buffer line: "LNUM NAME*COUNT NAME*COUNT ...", "-" for no group. Its first line gives the
# filetype and syntax that Vim chose. The last buffer line is queried first: in a fresh Vim that is
# the query farthest from the top, which only a right sync answers right.

def GroupRuns(lnum: number): string
    var runs: list<string> = [string(lnum)]
    var previous = ''
    var count = 0
    for col in range(1, col([lnum, '$']) - 1)
        var name = synIDattr(synID(lnum, col, 1), 'name')
        if name == ''
            name = '-'
        endif
        if name == previous
            count += 1
        else
            if count > 0
                add(runs, previous .. '*' .. count)
            endif
            previous = name
            count = 1
        endif
    endfor
    if count > 0
        add(runs, previous .. '*' .. count)
    endif
    return join(runs, ' ')
enddef

def Dump()
    var out = ['filetype=' .. &filetype .. ' syntax=' .. get(b:, 'current_syntax', '')]
    var last = line('$')
    add(out, GroupRuns(last))
    for lnum in range(1, last - 1)
        add(out, GroupRuns(lnum))
    endfor
    writefile(out, g:qz_dump_file)
enddef

Dump()
