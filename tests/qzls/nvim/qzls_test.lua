-- qzls under Neovim's own LSP client: run as
--   QZLS_PATH=... QZLS_TEST_DIR=... nvim --headless --clean -u NONE -i NONE -n -c 'luafile qzls_test.lua'
-- Opens .qz files, reads back the diagnostics, edits the buffers so that Neovim sends incremental
-- changes, and asks for semantic tokens and folding ranges. Exits with 0 when every check passed.
-- Written for Neovim 0.7 (vim.lsp.start_client); newer versions run it too.

local support = dofile(debug.getinfo(1, 'S').source:sub(2):match('^(.*/)') .. 'support.lua')
local check, check_equal = support.check, support.check_equal
local write_file, wait_diagnostics = support.write_file, support.wait_diagnostics

local qzls = support.start()
local client_id = qzls.id

-- Every didChange that Neovim sends, to check that its changes are incremental.
local changes_sent = {}
local function record_changes(client)
  local notify = client.notify
  client.notify = function(method, params)
    if method == 'textDocument/didChange' then
      for _, change in ipairs(params.contentChanges) do
        table.insert(changes_sent, change)
      end
    end
    return notify(method, params)
  end
end

local function open(path)
  return support.open(qzls, path)
end

local function request(bufnr, method, params)
  return support.request(qzls, bufnr, method, params)
end

local function main()
  local client = support.wait_initialized(qzls)
  record_changes(client)
  check_equal(client.server_capabilities.positionEncoding, 'utf-16', 'the announced position encoding')
  check_equal(client.server_capabilities.textDocumentSync.change, 2, 'incremental sync is offered')

  -- Two errors, the second after accents and an emoji on its line, so that its UTF-16 column differs
  -- from its byte column.
  local path = write_file('errors.qz', 'func <int> f() {\n\treturn x =- 1\n}\n# caf\u{e9} \u{1F600} # y = a ^ b\n')
  local bufnr = open(path)
  local found = wait_diagnostics(bufnr, 2, nil, 'errors.qz opened')
  check_equal({ found[1].lnum, found[1].col, found[1].end_col }, { 1, 10, 12 }, 'the operator run')
  check_equal(found[1].message, "unknown operator '=-'", 'the message is qzlex\'s')
  check_equal(found[1].code, 'UnknownSymbolOrOperand', 'the code')
  check_equal(found[1].source, 'qzls', 'the source')
  check_equal(found[1].severity, vim.diagnostic.severity.ERROR, 'the severity')
  -- Neovim turns the server's UTF-16 columns into bytes: the '^' is byte 21 of its line.
  local caret = ('# caf\u{e9} \u{1F600} # y = a '):len()
  check_equal({ found[2].lnum, found[2].col, found[2].end_col }, { 3, caret, caret + 1 }, 'the caret after the emoji')
  check_equal(found[2].message, "invalid character '^'", 'the second message')

  -- Fix the first error: "=-" becomes "-".
  vim.api.nvim_buf_set_text(bufnr, 1, 10, 1, 12, { '-' })
  found = wait_diagnostics(bufnr, 1, function(d) return d[1].lnum == 3 end, 'an error fixed')
  check_equal(found[1].col, caret, 'the remaining error stays where it is')

  -- Add an error before the emoji's error on the same line, then one on a new line.
  vim.api.nvim_buf_set_text(bufnr, 3, caret - 2, 3, caret - 1, { '!' })
  found = wait_diagnostics(bufnr, 2, nil, 'an error added on the emoji line')
  check_equal({ found[1].lnum, found[1].col, found[2].col }, { 3, caret - 2, caret }, 'both errors after the emoji')
  vim.api.nvim_buf_set_lines(bufnr, 4, 4, false, { '\u{e9}t\u{e9} = 1' })
  found = wait_diagnostics(bufnr, 4, nil, 'a line added')
  check_equal({ found[3].lnum, found[3].col, found[3].end_col }, { 4, 0, 2 }, 'the invalid bytes of the accent')
  check_equal({ found[4].lnum, found[4].code }, { 4, 'InvalidCharacter' }, 'the second accent')

  check(#changes_sent >= 3, 'Neovim sent changes: ' .. #changes_sent)
  for _, change in ipairs(changes_sent) do
    check(change.range ~= nil, 'each change is incremental: ' .. vim.inspect(change))
  end

  -- Semantic tokens of a small file, decoded.
  local tokens_path = write_file('tokens.qz', 'func f() {\n  # note\n  x #\n  y = "\u{e9}\u{1F600}" + 12\n}\n')
  local tokens_buf = open(tokens_path)
  wait_diagnostics(tokens_buf, 0, nil, 'tokens.qz opened')
  local legend = client.server_capabilities.semanticTokensProvider.legend.tokenTypes
  local result = request(tokens_buf, 'textDocument/semanticTokens/full',
    { textDocument = vim.lsp.util.make_text_document_params(tokens_buf) })
  local decoded = {}
  local line, character = 0, 0
  local data = result and result.data or {}
  for i = 1, #data, 5 do
    line = line + data[i]
    character = (data[i] == 0) and (character + data[i + 1]) or data[i + 1]
    table.insert(decoded, { line, character, data[i + 2], legend[data[i + 3] + 1] })
  end
  check_equal(decoded, {
    { 0, 0, 4, 'keyword' }, { 0, 5, 1, 'variable' },
    { 1, 2, 6, 'comment' }, { 2, 0, 5, 'comment' },
    { 3, 2, 1, 'variable' }, { 3, 4, 1, 'operator' }, { 3, 6, 5, 'string' }, { 3, 12, 1, 'operator' },
    { 3, 14, 2, 'number' },
  }, 'the semantic tokens')

  local ranges = request(tokens_buf, 'textDocument/foldingRange',
    { textDocument = vim.lsp.util.make_text_document_params(tokens_buf) })
  check_equal(ranges, { { startLine = 0, endLine = 3 }, { startLine = 1, endLine = 2, kind = 'comment' } },
    'the folding ranges')

  -- Closing a buffer's file: the server drops it.
  vim.lsp.buf_detach_client(tokens_buf, client_id)
  local gone = vim.lsp.buf_request_sync(bufnr, 'textDocument/foldingRange',
    { textDocument = vim.lsp.util.make_text_document_params(tokens_buf) }, support.timeout)
  check(gone and gone[client_id] and support.answer_error(gone[client_id]) ~= nil, 'a closed document is unknown: ' .. vim.inspect(gone))

  support.stop(qzls)
end

support.run(main)
