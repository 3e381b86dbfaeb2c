-- Reference results for the game's text-pattern matcher, computed by Lua 5.1's string.find.
--   lua5.1 tests/core/patternOracle.lua > tests/core/patternCases.txt   (regenerates the table)
--   lua5.1 tests/core/patternOracle.lua --stdin < cases                  (answers escaped case lines)
-- Each line: pattern, text, init and the result as print() shows it ("nil" when nothing matches or
-- the pattern is refused), tab-separated, every byte outside printable ASCII, "\" and tab written \xHH.

local function esc(s)
  return (s:gsub("[%z\1-\31\\\127-\255]", function(c) return string.format("\\x%02x", c:byte()) end))
end

local function unesc(s)
  return (s:gsub("\\x(%x%x)", function(h) return string.char(tonumber(h, 16)) end))
end

local function result(pattern, text, init)
  local packed = { pcall(string.find, text, pattern, init) }
  if not packed[1] or packed[2] == nil then return "nil" end
  local out = {}
  for i = 2, #packed do out[#out + 1] = esc(tostring(packed[i])) end
  return table.concat(out, "\t")
end

local function line(pattern, text, init)
  return esc(pattern) .. "\t" .. esc(text) .. "\t" .. init .. "\t" .. result(pattern, text, init)
end

if arg[1] == "--stdin" then
  for l in io.lines() do
    local p, t, i = l:match("^([^\t]*)\t([^\t]*)\t([^\t]*)$")
    if p then print(line(unesc(p), unesc(t), tonumber(i))) end
  end
  return
end

local cases = {
  -- literal and plain searches
  { "abc", "xxabcxx" }, { "", "abc" }, { "", "" }, { "b", "abcb", 3 }, { "b", "abcb", -1 }, { "b", "abcb", -10 },
  { "", "abc", 10 }, { "a.c", "abc a-c" }, { "x", "" }, { "a]b", "a]b" }, { "a\0b", "xa\0b" },
  -- classes and their complements
  { "%a+", "123abcDEF456" }, { "%A+", "abc123def" }, { "%d+", "ab1234cd" }, { "%D+", "12ab34" },
  { "%l+", "ABcdEF" }, { "%u+", "abCDef" }, { "%s+", "a \t\n b" }, { "%S+", "  word  " },
  { "%w+", "--ab12--" }, { "%W+", "ab--12" }, { "%x+", "zz0fA9g" }, { "%X+", "0fzzq1" },
  { "%p+", "ab!?.,cd" }, { "%P+", "!!ab!!" }, { "%c", "ab\1cd" }, { "%C+", "\1ab\2" },
  { "%z", "ab\0cd" }, { "%Z+", "\0abc\0" }, { "%.", "a.b" }, { "%%", "50%" }, { "%]", "a]" },
  { "\200+", "a\200\200b" }, { "%a", "\233" },
  -- sets
  { "[abc]+", "xxbcaxx" }, { "[^abc]+", "abxyzab" }, { "[a-f]+", "zzcafezz" }, { "[%d%s]+", "ab1 2 3cd" },
  { "[%a-]+", "12ab-cd34" }, { "[a-]+", "z-a-z" }, { "[]]", "a]b" }, { "[^]]+", "]ab]" },
  { "[%]]", "x]" }, { "[a%-z]+", "b-az" }, { "[%^a]+", "b^a^" }, { "[^%a]", "ab1" },
  -- quantifiers
  { "a*", "bbb" }, { "a*", "aaab" }, { "ba*", "baaac" }, { "a+", "bbb" }, { "a+b", "caaab" },
  { "a-b", "aaab" }, { "<.->", "<a><b>" }, { "<.*>", "<a><b>" }, { "ab?c", "ac abc" },
  { "a?", "" }, { "%d?%d", "7" }, { "x-", "xxx" }, { "[%d]-$", "ab12" }, { "a**", "a*a**" },
  -- anchors
  { "^abc", "abcabc" }, { "^abc", "xabc" }, { "abc$", "abcabc" }, { "^$", "" }, { "^$", "a" },
  { "a$b", "a$b" }, { "b^", "ab^" }, { "^a", "ba", 2 }, { "^", "abc", 3 }, { "$", "abc" },
  { "^Puzzle", "Puzzle Solved" }, { "^Puzzle", "Tutorial Puzzle" }, { ".*Puzzle Solved", "Pack Puzzle Solved" },
  -- captures
  { "(a)(b)(c)", "xabc" }, { "(a(b)c)", "abc" }, { "(%d+)-(%d+)", "tel 12-345" }, { "()", "abc" },
  { "()a()", "bba" }, { "(.-)%s*$", "trail   " }, { "^%s*(.-)%s*$", "  mid  " }, { "(h)(e)(l)(l)(o)", "hello" },
  { "(.*)%s+(!?[=<>~]=?)%s+(.*)", "Puzzle Size >= 5" }, { "(.*)%s+(!?[=<>~]=?)%s+(.*)", "a = b != c" },
  { "(.*)%s+(!?[=<>~]=?)%s+(.*)", "Name ~ ^Puzzle" }, { "(.*)%s+(!?[=<>~]=?)%s+(.*)", "NoOperator" },
  { "(.*)%s+(!?[=<>~]=?)%s+(.*)", "A=1" }, { "(%a*)", "" },
  -- back references
  { "(a)%1", "aa" }, { "(%a+) %1", "hey hey you" }, { "([\"'])(.-)%1", "say 'hi' now" }, { "(a*)b%1", "aabaa" },
  { "(a)(b)%2%1", "abba" }, { "()%1", "abc" },
  -- balanced
  { "%b()", "f(a(b)c)" }, { "%b()", "(unclosed" }, { "%b<>", "x<a<b>>y" }, { "%b''", "'quoted' rest" },
  { "%bxy", "axxyyb" }, { "f%b()", "f(1) g(2)" }, { "%b()*", "()**" },
  -- frontier
  { "%f[%w]%w+", "THE (quick) fox" }, { "%f[%a]", "123abc" }, { "%f[%A]", "abc" }, { "%f[%z]", "ab" },
  { "%f[^%z]", "ab" }, { "%f[%l]%a+", "ABC def" }, { "a%f[^a]", "aab" },
  -- malformed patterns
  { "[a", "a" }, { "[a", "b" }, { "%", "a" }, { "a%", "a" }, { "(a", "a" }, { "a)", "a)" }, { "%1", "a" },
  { "(a%1)", "aa" }, { "%b", "a" }, { "%ba", "a" }, { "%f", "a" }, { "%fa", "a" }, { "[^", "a" },
  { "%0", "a" }, { "(()", "a" }, { "[%", "a" }, { "x[", "y" },
}

for _, c in ipairs(cases) do
  print(line(c[1], c[2], c[3] or 1))
end
