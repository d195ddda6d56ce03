-- What the headless Neovim tests of qzls share: the checks and their tally, qzls started under
-- Neovim's own client (vim.lsp.start_client, Neovim 0.7), buffers attached to it, requests answered
-- in time, and the run that ends Neovim with 0 when every check passed. Loaded with dofile by a test.

local M = {}

M.qzls = assert(os.getenv('QZLS_PATH'), 'QZLS_PATH is not set')
M.dir = assert(os.getenv('QZLS_TEST_DIR'), 'QZLS_TEST_DIR is not set')
M.timeout = 10000
vim.fn.mkdir(M.dir, 'p')

local failures = 0
local checks = 0

function M.say(text)
  io.stderr:write(text .. '\n')
end

function M.check(condition, what)
  checks = checks + 1
  if not condition then
    failures = failures + 1
    M.say('FAILED: ' .. what)
  end
  return condition
end

function M.check_equal(actual, expected, what)
  return M.check(vim.deep_equal(actual, expected),
    what .. ': expected ' .. vim.inspect(expected) .. ', got ' .. vim.inspect(actual))
end

function M.write_file(name, text)
  local path = M.dir .. '/' .. name
  local file = assert(io.open(path, 'wb'))
  file:write(text)
  file:close()
  return path
end

-- Starts qzls; `extra` adds to (or overrides) the start_client configuration.
function M.start(extra)
  local client = {}
  client.id = vim.lsp.start_client(vim.tbl_extend('force', {
    name = 'qzls',
    cmd = { M.qzls },
    root_dir = M.dir,
    flags = { debounce_text_changes = 0 },
    on_exit = function(code) client.exit_code = code end,
  }, extra or {}))
  assert(client.id, 'qzls did not start')
  return client
end

function M.wait_initialized(client)
  M.check(vim.wait(M.timeout, function()
    local started = vim.lsp.get_client_by_id(client.id)
    return started ~= nil and started.initialized
  end, 10), 'qzls initialized')
  return vim.lsp.get_client_by_id(client.id)
end

function M.open(client, path)
  vim.cmd('edit ' .. vim.fn.fnameescape(path))
  local bufnr = vim.api.nvim_get_current_buf()
  vim.lsp.buf_attach_client(bufnr, client.id)
  return bufnr
end

-- Waits until the buffer's diagnostics are `count` many and satisfy `accept`, if given.
function M.wait_diagnostics(bufnr, count, accept, what)
  local ok = vim.wait(M.timeout, function()
    local found = vim.diagnostic.get(bufnr)
    return #found == count and (accept == nil or accept(found))
  end, 10)
  M.check(ok, what .. ': diagnostics ' .. vim.inspect(vim.diagnostic.get(bufnr)))
  local found = vim.diagnostic.get(bufnr)
  table.sort(found, function(a, b) return a.lnum < b.lnum or (a.lnum == b.lnum and a.col < b.col) end)
  return found
end

-- Neovim 0.7 calls the error of an answer `error`, later versions `err`.
function M.answer_error(answer)
  return answer.err or answer.error
end

-- The client's answer to a request, its error or nil, and the table of all answers.
function M.ask(client, bufnr, method, params)
  local answers = vim.lsp.buf_request_sync(bufnr, method, params, M.timeout)
  return answers and answers[client.id], answers
end

function M.request(client, bufnr, method, params)
  local answer, answers = M.ask(client, bufnr, method, params)
  M.check(answer ~= nil and M.answer_error(answer) == nil, method .. ' answered: ' .. vim.inspect(answers))
  return answer and answer.result
end

function M.stop(client)
  vim.lsp.stop_client(client.id)
  M.check(vim.wait(M.timeout, function() return client.exit_code ~= nil end, 10), 'qzls exited')
  M.check_equal(client.exit_code, 0, 'the exit status after shutdown and exit')
end

-- Runs the test's body, counts an error it raises as a failure, and ends Neovim.
function M.run(main)
  local ok, problem = pcall(main)
  if not ok then
    failures = failures + 1
    M.say('FAILED: ' .. tostring(problem))
  end
  M.say(string.format('%d passed, %d failed', checks - failures, failures))
  vim.cmd(failures == 0 and 'qall!' or 'cquit! 1')
end

return M
