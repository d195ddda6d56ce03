-- qzls's editing features under Neovim's own LSP client: run as
--   QZLS_PATH=... QZLEX_PATH=... QZLS_TEST_DIR=... nvim --headless --clean -u NONE -i NONE -n -c 'luafile qzls_features_test.lua'
-- Completion, occurrences, references (also through vim.lsp.buf.references and the quickfix list),
-- prepareRename and rename applied with vim.lsp.util.apply_workspace_edit (and through
-- vim.lsp.buf.rename), quick fixes applied the same way, and selection ranges. Every expectation is
-- computed from qzlex's tokens and errors of the buffer's text as it stands. Written for Neovim 0.7.

local support = dofile(debug.getinfo(1, 'S').source:sub(2):match('^(.*/)') .. 'support.lua')
local check, check_equal = support.check, support.check_equal

local qzlex = assert(os.getenv('QZLEX_PATH'), 'QZLEX_PATH is not set')
local keyword_kind, variable_kind, text_highlight = 14, 6, 1
local invalid_params = -32602

local qzls = support.start()

local function buffer_text(bufnr)
  return table.concat(vim.api.nvim_buf_get_lines(bufnr, 0, -1, false), '\n') .. '\n'
end

-- qzlex's tokens of `text`, each with its byte span [first, last) (a literal's with its quotes) and
-- its bytes, and qzlex's errors.
local function lex(text)
  local path = support.write_file('lexed.qz', text)
  -- Standard error holds the diagnostics; standard output only the JSON.
  local output = vim.fn.system(
    vim.fn.shellescape(qzlex) .. ' --format json ' .. vim.fn.shellescape(path) .. ' 2>/dev/null')
  assert(vim.v.shell_error <= 1, 'qzlex failed: ' .. output)
  local file = vim.fn.json_decode(output)[1]
  local tokens = {}
  for _, token in ipairs(type(file.tokens) == 'table' and file.tokens or {}) do
    local first, last = token.index, token.index + token.length
    if token.type == 'Token::StringLiteral' then
      first, last = first - 1, last + 1
    end
    table.insert(tokens, {
      type = token.type, class = token.class, first = first, last = last,
      text = text:sub(token.index + 1, token.index + token.length),
    })
  end
  return { tokens = tokens, errors = file.errors }
end

local function is_word(token)
  return token.type == 'Token::Identifier' or token.class == 'Keyword'
end

-- The identifier or keyword whose bytes hold offset `at` or end at it.
local function word_at(lexed, at)
  for _, token in ipairs(lexed.tokens) do
    if is_word(token) and token.first <= at and at <= token.last then
      return token
    end
  end
end

local function same_word(token)
  return function(other) return other.type == token.type and other.text == token.text end
end

-- The 0-based byte offset of `needle` in `text`, plus `offset`.
local function offset_of(text, needle, offset)
  local found = text:find(needle, 1, true)
  assert(found, 'the text holds ' .. needle)
  return found - 1 + (offset or 0)
end

-- The line of byte offset `at` and the offset at which that line starts.
local function line_of(text, at)
  local line, line_start = 0, 0
  for after_newline in text:sub(1, at):gmatch('\n()') do
    line, line_start = line + 1, after_newline - 1
  end
  return line, line_start
end

-- Byte offset `at` as a position in UTF-16 units, the encoding qzls announces to Neovim 0.7.
local function position(text, at)
  local line, line_start = line_of(text, at)
  local _, character = vim.str_utfindex(text:sub(line_start + 1, at))
  return { line = line, character = character }
end

local function range(text, first, last)
  return { start = position(text, first), ['end'] = position(text, last) }
end

local function before(a, b)
  if a.start.line ~= b.start.line then return a.start.line < b.start.line end
  return a.start.character < b.start.character
end

local function sorted_by_range(list)
  if type(list) ~= 'table' then return list end
  table.sort(list, function(a, b) return before(a.range, b.range) end)
  return list
end

local function filter(list, keep)
  local kept = {}
  for _, value in ipairs(list) do
    if keep(value) then table.insert(kept, value) end
  end
  return kept
end

-- A JSON null or an absent result.
local function is_null(value)
  return value == nil or value == vim.NIL
end

local function text_document(bufnr)
  return vim.lsp.util.make_text_document_params(bufnr)
end

local function at_params(bufnr, text, at)
  return { textDocument = text_document(bufnr), position = position(text, at) }
end

local function request(bufnr, method, params)
  return support.request(qzls, bufnr, method, params)
end

-- Where each case puts the cursor: `needle`'s first occurrence, `offset` bytes into it.
local function case_offset(text, case)
  return offset_of(text, case.needle, case.offset)
end

local function check_completion(bufnr, case)
  local text = buffer_text(bufnr)
  local lexed = lex(text)
  local at = case_offset(text, case)
  local result = request(bufnr, 'textDocument/completion', at_params(bufnr, text, at))
  if not check(type(result) == 'table', case.what .. ': a list, not ' .. vim.inspect(result)) then return end
  local items = result.items or result
  if result.items then
    check_equal(result.isIncomplete, false, case.what .. ': isIncomplete')
  end
  if case.quiet then
    return check_equal(#items, 0, case.what .. ': no item')
  end

  local expected, seen, count = {}, {}, {}
  for _, token in ipairs(lexed.tokens) do
    if is_word(token) then count[token.text] = (count[token.text] or 0) + 1 end
  end
  local under = word_at(lexed, at)
  for _, token in ipairs(lexed.tokens) do
    local alone_under_cursor = under and token.text == under.text and count[token.text] == 1
    if is_word(token) and not seen[token.text] and not alone_under_cursor then
      seen[token.text] = true
      table.insert(expected, (token.class == 'Keyword' and keyword_kind or variable_kind) .. ' ' .. token.text)
    end
  end
  local typed_from = (under and under.first < at) and under.first or at
  local offered = {}
  for _, item in ipairs(items) do
    table.insert(offered, item.kind .. ' ' .. item.label)
    check_equal(item.textEdit, { range = range(text, typed_from, at), newText = item.label },
      case.what .. ': the edit of ' .. item.label)
  end
  table.sort(expected)
  table.sort(offered)
  check_equal(offered, expected, case.what .. ': the items')

  if case.apply then
    local item = filter(items, function(i) return i.label == case.apply end)[1]
    vim.lsp.util.apply_text_edits({ item.textEdit }, bufnr, 'utf-16')
    check_equal(buffer_text(bufnr), text:sub(1, typed_from) .. case.apply .. text:sub(at + 1),
      case.what .. ': the buffer after ' .. case.apply .. ' was taken')
  end
end

-- The occurrences that qzlex gives for the word at `at`, each made by `make(token)`.
local function expected_occurrences(text, at, make, kinds)
  local lexed = lex(text)
  local under = word_at(lexed, at)
  if not under or not kinds(under) then
    return {}
  end
  local found = {}
  for _, token in ipairs(filter(lexed.tokens, same_word(under))) do
    table.insert(found, make(range(text, token.first, token.last)))
  end
  return sorted_by_range(found)
end

local function identifier(token) return token.type == 'Token::Identifier' end

local function check_highlights(bufnr, case)
  local text = buffer_text(bufnr)
  local at = case_offset(text, case)
  local expected = expected_occurrences(text, at, function(r) return { range = r, kind = text_highlight } end, is_word)
  local found = request(bufnr, 'textDocument/documentHighlight', at_params(bufnr, text, at))
  check_equal(sorted_by_range(found), expected, case.what .. ': the occurrences')
end

local function check_references(bufnr, case)
  local text = buffer_text(bufnr)
  local at = case_offset(text, case)
  local uri = vim.uri_from_bufnr(bufnr)
  local expected = expected_occurrences(text, at, function(r) return { uri = uri, range = r } end, identifier)
  for _, include in ipairs({ true, false }) do
    local params = at_params(bufnr, text, at)
    params.context = { includeDeclaration = include }
    local found = request(bufnr, 'textDocument/references', params)
    check_equal(sorted_by_range(found), expected,
      case.what .. ': the references with includeDeclaration ' .. tostring(include))
  end
end

-- Sets the cursor of the current window on byte offset `at` of `text`.
local function put_cursor(text, at)
  local line, line_start = line_of(text, at)
  vim.api.nvim_win_set_cursor(0, { line + 1, at - line_start })
end

-- vim.lsp.buf.references fills the quickfix list, its columns turned into bytes by Neovim.
local function check_references_in_quickfix_list(bufnr, needle)
  local text = buffer_text(bufnr)
  local at = offset_of(text, needle)
  local lexed = lex(text)
  local expected = {}
  for _, token in ipairs(filter(lexed.tokens, same_word(word_at(lexed, at)))) do
    local line, line_start = line_of(text, token.first)
    table.insert(expected, { line + 1, token.first - line_start + 1 })
  end
  vim.fn.setqflist({}, 'r')
  put_cursor(text, at)
  vim.lsp.buf.references()
  check(vim.wait(support.timeout, function() return #vim.fn.getqflist() > 0 end, 10), 'the quickfix list filled')
  local listed = {}
  for _, item in ipairs(vim.fn.getqflist()) do
    table.insert(listed, { item.lnum, item.col })
  end
  vim.cmd('cclose')
  check_equal(listed, expected, 'the references of ' .. needle .. ' in the quickfix list')
end

local function check_prepare_rename(bufnr, case)
  local text = buffer_text(bufnr)
  local at = case_offset(text, case)
  local under = word_at(lex(text), at)
  local result = request(bufnr, 'textDocument/prepareRename', at_params(bufnr, text, at))
  if under and identifier(under) then
    check_equal(result, { range = range(text, under.first, under.last), placeholder = under.text },
      case.what .. ': prepareRename')
  else
    check(is_null(result), case.what .. ': prepareRename gives null, not ' .. vim.inspect(result))
  end
end

-- The text with every identifier `old` of qzlex's replaced by `new`, and its tokens so renamed.
local function renamed(text, old, new)
  local lexed = lex(text)
  local pieces, tokens, from = {}, {}, 0
  for _, token in ipairs(lexed.tokens) do
    local hit = token.type == 'Token::Identifier' and token.text == old
    if hit then
      table.insert(pieces, text:sub(from + 1, token.first))
      table.insert(pieces, new)
      from = token.last
    end
    table.insert(tokens, { token.type, hit and new or token.text })
  end
  table.insert(pieces, text:sub(from + 1))
  return table.concat(pieces), tokens
end

local function token_list(text)
  local list = {}
  for _, token in ipairs(lex(text).tokens) do
    table.insert(list, { token.type, token.text })
  end
  return list
end

local function check_renamed_buffer(bufnr, text, old, new)
  local expected_text, expected_tokens = renamed(text, old, new)
  check_equal(buffer_text(bufnr), expected_text, 'the buffer after ' .. old .. ' became ' .. new)
  check_equal(token_list(buffer_text(bufnr)), expected_tokens, 'the tokens after ' .. old .. ' became ' .. new)
end

-- Renames the identifier `offset` bytes into `needle` through a request and
-- vim.lsp.util.apply_workspace_edit; the edit comes as documentChanges with the buffer's version
-- when the client announced them.
local function check_rename(client, bufnr, case)
  local text = buffer_text(bufnr)
  local at = case_offset(text, case)
  local new = case.new
  local old = word_at(lex(text), at).text
  local params = at_params(bufnr, text, at)
  params.newName = new
  local edit = support.request(client, bufnr, 'textDocument/rename', params) or {}
  if case.document_changes then
    check_equal(#edit.documentChanges, 1, 'one document changed')
    check_equal(edit.documentChanges[1].textDocument,
      { uri = vim.uri_from_bufnr(bufnr), version = vim.lsp.util.buf_versions[bufnr] }, 'the document and its version')
  else
    check_equal(vim.tbl_keys(edit.changes or {}), { vim.uri_from_bufnr(bufnr) }, 'the changes of the document')
  end
  vim.lsp.util.apply_workspace_edit(edit, 'utf-16')
  check_renamed_buffer(bufnr, text, old, new)
end

local function check_rename_refused(bufnr, case)
  local text = buffer_text(bufnr)
  local params = at_params(bufnr, text, case_offset(text, case))
  params.newName = case.new
  local answer = support.ask(qzls, bufnr, 'textDocument/rename', params)
  local problem = answer and support.answer_error(answer)
  check(problem and problem.code == invalid_params and type(problem.message) == 'string' and problem.message ~= '',
    case.what .. ': refused with ' .. invalid_params .. ', got ' .. vim.inspect(answer))
  check_equal(buffer_text(bufnr), text, case.what .. ': the buffer stays')
  return problem and problem.message
end

-- The chain that selection ranges should give for byte offset `at`: the token that holds it, then
-- inside and around each enclosing pair of brackets, innermost first, then the whole document;
-- a range no larger than the one before it is left out.
local closing_of = {
  ['Token::OpenParen'] = 'Token::CloseParen',
  ['Token::OpenBracket'] = 'Token::CloseBracket',
  ['Token::OpenBrace'] = 'Token::CloseBrace',
}

local function expected_selection(text, lexed, at)
  local spans = {}
  local open = {}
  for _, token in ipairs(lexed.tokens) do
    if token.first <= at and at < token.last then
      table.insert(spans, { token.first, token.last })
    end
    if closing_of[token.type] then
      table.insert(open, token)
    elseif #open > 0 and closing_of[open[#open].type] == token.type then
      local opening = table.remove(open)
      if opening.last <= at and at <= token.first then
        table.insert(spans, { opening.last, token.first })
        table.insert(spans, { opening.first, token.last })
      end
    end
  end
  table.insert(spans, { 0, #text })
  table.sort(spans, function(a, b) return a[2] - a[1] < b[2] - b[1] end)
  local chain = {}
  for _, span in ipairs(spans) do
    local last = chain[#chain]
    if not last or span[2] - span[1] > last[2] - last[1] then
      table.insert(chain, span)
    end
  end
  return vim.tbl_map(function(span) return range(text, span[1], span[2]) end, chain)
end

local function holds(outer, inner)
  return not before(inner, outer) and not before(
    { start = outer['end'] }, { start = inner['end'] })
end

local function check_selection_ranges(bufnr, needles)
  local text = buffer_text(bufnr)
  local lexed = lex(text)
  local offsets, positions = {}, {}
  for _, needle in ipairs(needles) do
    table.insert(offsets, offset_of(text, needle[1], needle[2]))
    table.insert(positions, position(text, offsets[#offsets]))
  end
  local result = request(bufnr, 'textDocument/selectionRange',
    { textDocument = text_document(bufnr), positions = positions }) or {}
  check_equal(#result, #needles, 'a selection range for each position')
  for i, needle in ipairs(needles) do
    local chain = {}
    local link = result[i]
    while not is_null(link) do
      local inner = chain[#chain]
      check(not inner or (holds(link.range, inner) and not vim.deep_equal(link.range, inner)),
        needle[1] .. ': each range strictly larger than the one inside it')
      table.insert(chain, link.range)
      link = link.parent
    end
    check_equal(chain, expected_selection(text, lexed, offsets[i]), needle[1] .. ': the selection ranges')
  end
end

-- The quick fix offered for the first error of `case.reason`, applied; the buffer must then be
-- `case.edited` of its text and lex with the same errors but that one.
local function check_quick_fix(bufnr, case)
  local text = buffer_text(bufnr)
  local errors = lex(text).errors
  local fixed = filter(errors, function(e) return e.reason == case.reason end)[1]
  local at = fixed.index
  local context = { diagnostics = {}, only = case.only or { 'quickfix' } }
  if case.client_passes_diagnostics then
    support.wait_diagnostics(bufnr, #errors, nil, case.what .. ': the diagnostics to pass')
    context.diagnostics = vim.lsp.diagnostic.get_line_diagnostics(bufnr, position(text, at).line)
  end
  local actions = request(bufnr, 'textDocument/codeAction',
    { textDocument = text_document(bufnr), range = range(text, at, at + 1), context = context }) or {}
  if case.only then
    return check_equal(actions, {}, case.what .. ': no action of another kind')
  end
  check_equal(#actions, 1, case.what .. ': one action')
  local action = actions[1] or {}
  check_equal({ action.title, action.kind, action.isPreferred == true }, { case.title, 'quickfix', case.preferred },
    case.what .. ': the action')
  local diagnostics = action.diagnostics or {}
  check_equal({ #diagnostics, diagnostics[1] and diagnostics[1].message, diagnostics[1] and diagnostics[1].range.start },
    { 1, fixed.message, position(text, at) }, case.what .. ': the diagnostic it fixes')
  vim.lsp.util.apply_workspace_edit(action.edit, 'utf-16')
  local after = buffer_text(bufnr)
  check_equal(after, case.edited(text, at, fixed), case.what .. ': the buffer after the fix')
  local function reasons(list)
    return vim.tbl_map(function(e) return e.reason .. ': ' .. e.message end, list)
  end
  check_equal(reasons(lex(after).errors), reasons(filter(errors, function(e) return e ~= fixed end)),
    case.what .. ': the errors after the fix')
end

-- Every keyword of the language, names in comments and literals that must never count, and
-- accents and an emoji before names on a line, where UTF-16 columns differ from byte columns.
local names_text = table.concat({
  'func total(count, step) {',
  '  # caf\u{e9} \u{1F600} total count, a comment #',
  '  label = "\u{e9}t\u{e9} \u{1F600}" total = total + count * step',
  '  while count { list[count] = (total + step) }',
  '  if total == step { return "total" } elif step { return count } else { return tot }',
  '  for x { totally = 1 }',
  '}',
  'z = (label)',
  '',
}, '\n')

-- Where the cursor goes for occurrences, references and prepareRename.
local places = {
  { what = 'an identifier after the emoji', needle = '" total =', offset = 4 },
  { what = 'just after an identifier', needle = 'count,', offset = 5 },
  { what = 'a keyword', needle = 'return count', offset = 2 },
  { what = 'a comment', needle = 'total count, a', offset = 2 },
  { what = 'a literal', needle = '"total"', offset = 2 },
  { what = 'a number', needle = '1 }', offset = 0 },
}

local function check_completions(bufnr)
  for _, case in ipairs({
    { what = 'after a word found once', needle = 'return tot ', offset = 10, apply = 'total' },
    { what = 'inside a word after the emoji', needle = '" total =', offset = 4 },
    { what = 'after a space', needle = '= total +', offset = 2 },
    { what = 'at the end of a word before a symbol', needle = 'count,', offset = 5 },
    { what = 'in a comment', needle = 'total count, a', offset = 2, quiet = true },
    { what = 'in a literal', needle = '"total"', offset = 3, quiet = true },
  }) do
    check_completion(bufnr, case)
  end
end

local function check_renames(bufnr)
  for _, case in ipairs(places) do
    check_prepare_rename(bufnr, case)
  end
  local refusals = {}
  for _, case in ipairs({
    { what = 'a name of two words', needle = 'step)', new = 'two words', kind = 'not one identifier' },
    { what = 'a name with a digit', needle = 'step)', new = 'x1', kind = 'not one identifier' },
    { what = 'an empty name', needle = 'step)', new = '', kind = 'not one identifier' },
    { what = 'a keyword as the name', needle = 'step)', new = 'while', kind = 'a keyword' },
    { what = 'a rename of a keyword', needle = 'while', new = 'loop' },
    { what = 'a rename in a comment', needle = 'total count, a', new = 'sum' },
  }) do
    local message = check_rename_refused(bufnr, case)
    if case.kind then
      refusals[case.kind] = refusals[case.kind] or message
    end
  end
  check(refusals['not one identifier'] ~= refusals['a keyword'], 'the message says which: ' .. vim.inspect(refusals))

  check_rename(qzls, bufnr, { needle = '" total', offset = 2, new = 'sum' })
  -- Neovim's own rename: prepareRename, then the rename, applied by its handler.
  local text = buffer_text(bufnr)
  put_cursor(text, offset_of(text, 'step)'))
  vim.lsp.buf.rename('amount')
  check(vim.wait(support.timeout, function() return buffer_text(bufnr) ~= text end, 10), 'vim.lsp.buf.rename edited')
  check_renamed_buffer(bufnr, text, 'step', 'amount')

  -- A client that announces documentChanges gets the rename as one, with the buffer's version.
  local capabilities = vim.lsp.protocol.make_client_capabilities()
  capabilities.workspace.workspaceEdit.documentChanges = true
  local versioned = support.start({ name = 'qzls-document-changes', capabilities = capabilities })
  support.wait_initialized(versioned)
  local versioned_buf = support.open(versioned, support.write_file('versioned.qz', 'x = "\u{1F600}" + x * y\nx = y\n'))
  vim.api.nvim_buf_set_text(versioned_buf, 1, 0, 1, 0, { 'y = x ' })
  check_rename(versioned, versioned_buf, { needle = 'x *', offset = 0, new = 'width', document_changes = true })
  support.stop(versioned)
end

local function check_quick_fixes()
  local bufnr = support.open(qzls, support.write_file('fixes.qz', table.concat({
    'x = 1 ; y = 2',
    'label = "caf\u{e9} \u{1F600}" y =- z',
    'w = "open \u{e9}',
    't = 2',
    '',
  }, '\n')))
  for _, case in ipairs({
    {
      what = 'the operator run', reason = 'UnknownSymbolOrOperand', only = { 'refactor' },
    },
    {
      what = 'the operator run', reason = 'UnknownSymbolOrOperand', client_passes_diagnostics = true,
      title = 'Split into `= -`', preferred = true,
      edited = function(text, at, e) return text:sub(1, at) .. '= -' .. text:sub(at + #e.info + 1) end,
    },
    {
      what = 'the unterminated literal', reason = 'UnterminatedStringLiteral',
      title = 'Close the string at the end of the line', preferred = true,
      edited = function(text, at)
        local line_end = text:find('\n', at + 1, true)
        return text:sub(1, line_end - 1) .. '"' .. text:sub(line_end)
      end,
    },
    {
      what = 'the invalid character', reason = 'InvalidCharacter',
      title = 'Remove `;`', preferred = false,
      edited = function(text, at) return text:sub(1, at) .. text:sub(at + 2) end,
    },
  }) do
    check_quick_fix(bufnr, case)
  end
end

local function main()
  local client = support.wait_initialized(qzls)
  local offered = client.server_capabilities
  check_equal(offered.positionEncoding, 'utf-16', 'the announced position encoding')
  -- A feature that qzls does not announce fails its check here; its requests would not even be sent.
  local function offers(provider, value)
    local announced = offered[provider]
    local ok
    if value == nil then
      ok = not is_null(announced) and announced ~= false
    else
      ok = vim.deep_equal(announced, value)
    end
    return check(ok, 'qzls announces ' .. provider .. ': ' .. vim.inspect(announced))
  end

  local bufnr = support.open(qzls, support.write_file('names.qz', names_text))
  support.wait_diagnostics(bufnr, 0, nil, 'names.qz opened')
  if offers('completionProvider') then
    check_completions(bufnr)
  end
  if offers('documentHighlightProvider') then
    for _, case in ipairs(places) do
      check_highlights(bufnr, case)
    end
  end
  if offers('referencesProvider') then
    for _, case in ipairs(places) do
      check_references(bufnr, case)
    end
    check_references_in_quickfix_list(bufnr, 'step) {')
  end
  if offers('renameProvider', { prepareProvider = true }) then
    check_renames(bufnr)
  end
  if offers('selectionRangeProvider') then
    check_selection_ranges(bufnr, {
      { 'count] =', 2 }, { '"total"', 3 }, { 'label)', 1 }, { 'z =', 0 }, { 'elif', 1 },
    })
  end
  if offers('codeActionProvider') then
    check_quick_fixes()
  end
  support.stop(qzls)
end

support.run(main)
