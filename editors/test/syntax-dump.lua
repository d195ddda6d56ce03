-- Neovim's twin of syntax-dump.vim (Neovim runs no vim9script): writes the syntax group at every
-- byte of the current buffer to g:qz_dump_file in the same form, the last buffer line first.
local function group_runs(lnum)
  local runs = { tostring(lnum) }
  local previous, count = nil, 0
  for col = 1, vim.fn.col({ lnum, '$' }) - 1 do
    local name = vim.fn.synIDattr(vim.fn.synID(lnum, col, 1), 'name')
    if name == '' then
      name = '-'
    end
    if name == previous then
      count = count + 1
    else
      if count > 0 then
        table.insert(runs, previous .. '*' .. count)
      end
      previous, count = name, 1
    end
  end
  if count > 0 then
    table.insert(runs, previous .. '*' .. count)
  end
  return table.concat(runs, ' ')
end

local out = { 'filetype=' .. vim.bo.filetype .. ' syntax=' .. (vim.b.current_syntax or '') }
local last = vim.fn.line('$')
table.insert(out, group_runs(last))
for lnum = 1, last - 1 do
  table.insert(out, group_runs(lnum))
end
vim.fn.writefile(out, vim.g.qz_dump_file)
