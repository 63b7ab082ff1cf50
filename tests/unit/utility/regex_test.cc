// The regular-expression engine: a table compared row by row with the C
// library's POSIX regcomp/regexec in the C locale, the rows where this
// engine is meant to differ, syntax-bit mixes the host cannot express,
// the other entry points, error codes and texts, the byte code's limits and
// the bounded failure stack.
#include "utility/regex.h"
#include "utility/regex-internal.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <regex.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct host_row
{
  int cflags;  // PATTERN_EXTENDED, PATTERN_ICASE, PATTERN_NEWLINE
  int eflags;  // PATTERN_NOTBOL, PATTERN_NOTEOL
  const char *pattern;
  const char *subject;
  bool compare_groups;
};

constexpr int E = PATTERN_EXTENDED;
constexpr int B = 0;

const host_row host_rows[] = {
  // Literals, dot, alternation and the longest of the alternatives.
  { E, 0, "abc", "xxabcxx", true },
  { B, 0, "abc", "ab", true },
  { E, 0, "a|b", "xb", true },
  { E, 0, "(a|ab)(c|bcd)(d*)", "abcd", true },
  { E, 0, "(ab|a)(bc|c)", "abc", true },
  { E, 0, "(wee|week)(knights|night)", "weeknights", true },
  { E, 0, "(a|b|c|d|e)f", "ef", true },
  { E, 0, "(abc|abcd)(d*)", "abcd", true },
  { E, 0, "a.c", "a\nc", true },
  { E, 0, "\\.", "a.b", true },
  { E, 0, "a\\.b", "a.b", true },
  { E, 0, "(a|b)c|d", "bc", true },
  { B, 0, "a\\|b", "b", true },
  { B, 0, "a|b", "a|b", true },
  { E, 0, "a||b", "b", true },
  { E, 0, "(|a)b", "ab", true },
  { E, 0, "(|)", "x", true },
  { E, 0, "(.||c|)*z", "xa|c|)*za", true },
  { E, 0, "(bc+d$|ef*g.|h?i(j|k))", "effgz", true },
  { E, 0, "(bc+d$|ef*g.|h?i(j|k))", "ij", true },
  { E, 0, "(bc+d$|ef*g.|h?i(j|k))", "reffgz", true },
  { E, 0, "^a(bc+|b[eh])g|.h$", "abh", true },
  { E, 0, "(a.|.a.)*|b", "aaab", true },
  { E, 0, "x(a.|.a.)*y", "xaaay", true },
  // Repetition.
  { E, 0, "a*", "bbb", true },
  { E, 0, "a+", "bbaaab", true },
  { E, 0, "a?b", "aab", true },
  { E, 0, "x*", "", true },
  { E, 0, "x", "", true },
  { E, 0, "a**", "aaa", true },
  { E, 0, "a+b+c", "aabbabc", true },
  { E, 0, "abcd*efg", "abcdefg", true },
  { E, 0, "a[bc]*d", "abcbcd", true },
  { E, 0, "(a+|b)*", "ab", true },
  { E, 0, "(a+|b){0,}", "ab", true },
  { E, 0, "(a+|b)+", "ab", true },
  { E, 0, "(a+|b)?", "ab", true },
  { E, 0, "(a|b)*", "ab", true },
  { E, 0, "(a|b)*abb", "babb", true },
  { E, 0, "x(a|b)*y", "xababy", true },
  { E, 0, "(a*)*", "b", true },
  { E, 0, "(a*)*", "-", true },
  { E, 0, "(a*)+", "-", true },
  { E, 0, "(a*)*b", "aab", true },
  { E, 0, "(a*)+b", "aab", true },
  { E, 0, "((a*)*b)*", "abab", true },
  { E, 0, "(a*|b)*c", "abbac", true },
  { E, 0, "(a|)+b", "aab", true },
  { E, 0, "()*", "a", true },
  { E, 0, "()", "a", true },
  { E, 0, "(.*)c(.*)", "abcdefc", true },
  { E, 0, "([ab]*)(b*)c", "abbc", true },
  { E, 0, "(.?)(.?)", "ab", true },
  { E, 0, "(a*)(a*)", "aaa", true },
  { E, 0, "(a*)(ab)*(b*)", "abb", true },
  { E, 0, "(a)(b)?c", "ac", true },
  { E, 0, "(a(b)?)+", "aba", true },
  { E, 0, "((a|b)+)c", "abac", true },
  { E, 0, "(ab|a)b*c", "abc", true },
  { E, 0, "(.*)(\\d+)", "ab", true },
  { B, 0, "\\(ab\\)*c", "ababc", true },
  { B, 0, "a.*b", "axxbxxb", true },
  { B, 0, "*a", "*a", true },
  { B, 0, "^*ab", "*ab", true },
  { B, 0, "a+", "a+", true },
  { B, 0, "a?", "a?", true },
  { E, 0, ".*\n", "abc\nd", true },
  { B, 0, ".*\n", "abc\nd", true },
  // Intervals.
  { B, 0, "a\\{2,3\\}", "aaaa", true },
  { E, 0, "a{2,3}", "aaaa", true },
  { E, 0, "ab{3}c", "abbbc", true },
  { E, 0, "a{3,}", "aaaaa", true },
  { E, 0, "a{0}b", "ab", true },
  { E, 0, "a{0,0}", "a", true },
  { E, 0, "(a){0}b", "ab", true },
  { E, 0, "(a{1,2}){2}", "aaaa", true },
  { E, 0, "a{1,2}{2}", "aaaa", true },
  { E, 0, "a{2}{3}", "aaaaaaa", true },
  { E, 0, "(ab){2,}", "abababx", true },
  // An open interval over an operand that can match empty ends its loop on
  // an empty iteration, as a star does.  Where the counted iterations
  // must end empty, the group is that of X{N}X*, the last iteration's;
  // the host reports the last non-empty one instead.
  { E, 0, "(d?){0,}", "cAc", true },
  { E, 0, "(d?){1,}", "cAc", true },
  { E, 0, "(d?){2,}", "cAc", true },
  { E, 0, "(d?){3,}x", "ddx", false },
  { E, 0, "(d?){2,}", "ddd", true },
  { E, 0, "(a|b?){2,}c", "abac", true },
  { E, 0, "((a)|b){2,}", "abab", true },
  { E, 0, "(a*){40,}", "aa", false },
  { B, 0, "\\(a*\\)\\{2,\\}b", "aab", false },
  { E, 0, "x(a{2,})*y", "xaaaaay", true },
  { E, 0, "a{1,3}a", "aaaa", true },
  { E, 0, "a{1}b{2}", "abb", true },
  { E, 0, "a{32767}", "a", true },
  { B, 0, "a\\{0,1\\}b", "b", true },
  { B, 0, "a\\{1,\\}", "baaa", true },
  { B, 0, "x\\{3\\}", "xxxxx", true },
  { B, 0, "a.\\{2\\}b", "axxb", true },
  { B, 0, "a{2}", "a{2}", true },
  { B, 0, "a\\{1", "a", true },
  { B, 0, "a\\{1,2", "a", true },
  { E, 0, "a{2,1}b", "a", true },
  { E, 0, "a{1", "a", true },
  { E, 0, "{1}", "{1}", true },
  // X{0} after a loop, or at the start of an alternative, then an optional
  // part: a failure point that resumes at the jump over X goes on to the
  // optional part, where going back round a loop would not.
  { E, 0, "b+c{0}b?", "b", true },
  { E, 0, "b*c{0}b?", "b", true },
  { E, 0, "b+c{0}d?", "b", true },
  { E, 0, "b+c{0,0}b?", "b", true },
  { E, 0, "[^a]{2,}c{0}c?", "cb", true },
  { E, 0, "a*[ab]{0}b*", "bcb", true },
  { E, 0, "(b)+(c){0}(b)?", "bb", true },
  { E, 0, "(b*)*c{0}(b)?", "b", true },
  { E, 0, "x|b{0}.?", "a", true },
  { E, 0, "|b{0}.?", "a", true },
  { B, 0, "b\\+c\\{0\\}b\\?", "b", true },
  { B, 0, "bb*c\\{0\\}b*", "b", true },
  { B, 0, "bb*c\\{0\\}b\\{0,1\\}", "b", true },
  { B, 0, "a*[ab]\\{0\\}b*", "bcb", true },
  { B, 0, "\\(b\\)*c\\{0\\}\\(b\\)\\?", "b", true },
  // Anchors.
  { E, 0, "^abc$", "abc", true },
  { E, 0, "^abc$", "abcd", true },
  { E, 0, "a$|b", "ab", true },
  { E, 0, "(^a|b)", "ba", true },
  { E, 0, "^(ab|cd)e", "abcde", true },
  { E, 0, "^a|b$", "cb", true },
  { E, 0, "(^|x)a", "a", true },
  { E, 0, "(a|$)", "b", true },
  { E, 0, "x^", "x^", true },
  { E, 0, "x$y", "x$y", true },
  { E, 0, "^^a", "a", true },
  { E, 0, "a$$", "a", true },
  { B, 0, "a^b", "a^b", true },
  { B, 0, "a$b", "a$b", true },
  { B, 0, "^$", "", true },
  { B, 0, "$", "abc", true },
  { B, 0, "^", "abc", true },
  { B, 0, "\\(^a\\)", "a", true },
  { B, 0, "\\(a$\\)", "a", true },
  { B, 0, "a\\|^b", "b", true },
  { B, 0, "x$\\|y", "x", true },
  { E, PATTERN_NOTBOL, "^a", "a", true },
  { E, PATTERN_NOTEOL, "a$", "a", true },
  { E, PATTERN_NOTBOL, "x*", "a", true },
  { E | PATTERN_NEWLINE, 0, "^b", "a\nb", true },
  { E | PATTERN_NEWLINE, 0, "a$", "a\nb", true },
  { E | PATTERN_NEWLINE, PATTERN_NOTBOL, "^a", "a\na", true },
  { E | PATTERN_NEWLINE, PATTERN_NOTEOL, "a$", "a\na", true },
  { E | PATTERN_NEWLINE, 0, "a.*$", "xab\nc", true },
  { E, 0, "^b", "a\nb", true },
  // Newline handling.
  { E | PATTERN_NEWLINE, 0, "a.b", "a\nb", true },
  { E | PATTERN_NEWLINE, 0, "[^x]+", "ab\nc", true },
  { E | PATTERN_NEWLINE, 0, "x\n", "ax\n", true },
  { B | PATTERN_NEWLINE, 0, ".*\nd", "abc\nd", true },
  { E, 0, "a.b", "a\nb", true },
  { E, 0, "[^x]+", "ab\nc", true },
  // Bracket expressions.
  { E, 0, "[[:digit:]]+", "ab123c", true },
  { E, 0, "[^a-c]+", "abcdefabc", true },
  { E, 0, "[]a]+", "x]a]", true },
  { E, 0, "a[]]b", "a]b", true },
  { E, 0, "a[^]b]c", "adc", true },
  { E, 0, "[[=a=]]", "bab", true },
  { E, 0, "[[=a=]b]", "b", true },
  { E, 0, "[[.a.]]", "bab", true },
  { E, 0, "[[.-.]]", "-", true },
  { E, 0, "[[.-.]a]", "a", true },
  { E, 0, "[[.space.]]", " ", true },
  { E, 0, "[a-]+", "-a-b", true },
  { E, 0, "[-a]+", "-a-b", true },
  { E, 0, "a[-]?c", "ac", true },
  { E, 0, "a[]-b]", "a-", true },
  { E, 0, "[]-a]", "_", true },
  { E, 0, "a[b-d]e", "ace", true },
  { E, 0, "[a-cx-z]+", "bcxyq", true },
  { E, 0, "[!-/]+", "a!#/b", true },
  { E, 0, "[%--]", "x,", true },
  { E, 0, "[a-c-e]", "d", true },
  { E, 0, "[[:digit:]-]", "-", true },
  { E, 0, "[k]", "ab", true },
  { E, 0, "[^a]", "aab", true },
  { E, 0, "[.]", "a.b", true },
  { E, 0, "[\\]]", "\\]", true },
  { B, 0, "[\\.]", "\\", true },
  { E, 0, "[[:alpha:][:digit:]]+", "--a1b2--", true },
  { E, 0, "[[:upper:]]", "abC", true },
  { E, 0, "[[:lower:]]+", "ABcdE", true },
  { E, 0, "[[:space:]]", "a\tb", true },
  { E, 0, "[[:blank:]]", "a b", true },
  { E, 0, "[[:punct:]]+", "ab,.;c", true },
  { E, 0, "[[:xdigit:]]+", "zz0aFgh", true },
  { E, 0, "[[:cntrl:]]", "a\001", true },
  { E, 0, "[[:print:]]+", "\001ab c\002", true },
  { E, 0, "[[:graph:]]+", " ab c", true },
  { E, 0, "[[:alnum:]]+", "..ab12..", true },
  { B, 0, "[[:alpha:]]*", "ab1", true },
  { E, 0, "[z-a]", "z", true },
  { E, 0, "a[b-a]", "ab", true },
  { E, 0, "[[:foo:]]", "z", true },
  { E, 0, "[[=ab=]]", "z", true },
  { E, 0, "[a", "a", true },
  { E, 0, "[]", "a", true },
  { E, 0, "[^]", "a", true },
  { E, 0, "[[:alpha:]", "a", true },
  { E, 0, "[[:alpha:", "a", true },
  { E, 0, "[[=a", "a", true },
  // Back references and groups.
  { B, 0, "\\(a\\)\\1", "xaa", true },
  { E, 0, "(a)\\1", "xaa", true },
  { E, 0, "a(b*)c\\1d", "abbcbbd", true },
  { E, 0, "(.+)x\\1", "abxab", true },
  { E, 0, "(.)(.)\\2\\1", "xabba", true },
  { B, 0, "\\(.\\)\\(.\\)\\2\\1", "xabba", true },
  { E, 0, "((((((((((a))))))))))", "a", true },
  { E, 0, "((((((((((a))))))))))\\9", "aa", true },
  { E, 0, "(a*)*\\1", "aa", true },
  { B, 0, "\\(a*\\)*\\1", "aaa", false },
  { E, 0, "((a))", "abc", true },
  { E, 0, "(a)b(c)", "abc", true },
  { E, 0, "((a)(b)c)(d)", "abcd", true },
  { E, 0, "(a)|(b)", "b", true },
  { E, 0, "(a)\\2", "a", true },
  { E, 0, "a\\(b", "a(b", true },
  { E, 0, "a\\(*b", "a((b", true },
  { E, 0, "\\(", "a(b", true },
  { B, 0, "(a)", "(a)", true },
  { E, 0, "a)", "a)", true },
  { E, 0, ")", ")", true },
  { E, 0, "(a", "a", true },
  { E, 0, "(", "a", true },
  { B, 0, "a\\)", "a", true },
  // Word operators.
  { E, 0, "\\bfoo\\b", "a foo b", true },
  { E, 0, "\\<foo\\>", "afoo foo", true },
  { E, 0, "\\w+", "  ab_1 ", true },
  { E, 0, "\\W", "ab c", true },
  { E, 0, "\\`a", "a", true },
  { E, 0, "a\\'", "a", true },
  // Case folding.
  { E | PATTERN_ICASE, 0, "ABC", "xabcx", true },
  { B | PATTERN_ICASE, 0, "[A-C]+", "xaBcx", true },
  { E | PATTERN_ICASE, 0, "[[:upper:]]+", "abCD", true },
  { E | PATTERN_ICASE, 0, "(a)\\1", "aA", true },
  { E | PATTERN_ICASE, 0, "[^a]", "A", true },
  { E | PATTERN_ICASE, 0, "\\W", "A-", true },
  // Misplaced operators and other errors.
  { E, 0, "*a", "a", true },
  { E, 0, "a|*", "a", true },
  { E, 0, "a|+", "a", true },
  { E, 0, "(*a)", "a", true },
  { E, 0, "(+a)", "a", true },
  { E, 0, "?", "?", true },
  { E, 0, "a(?b)", "ab", true },
  { E, 0, "a|", "b", true },
  { E, 0, "|a", "b", true },
  { E, 0, "a\\", "a", true },
  { E, 0, "\\", "a", true },
  { E, 0, "\\{", "{", true },
  // Loops whose body matches nothing but is no group.
  { E, 0, "()\\1*b", "xb", true },
  { E, 0, "()\\1*", "b", true },
  { E, 0, "(a*)*\\1", "b", true },
  // An interval around a loop.
  { E, 0, "a*{1,2}", "b", true },
  { E, 0, ".*{2}", "ab", true },
  { E, 0, "(a|b)*{2}c", "abc", true },
  // Counted repetitions of a group with a loop or alternatives of its own:
  // backtracking into an earlier pass gives the counts back too.  Where
  // the groups are not compared, the host reports the last non-empty pass
  // or splits the passes its own way.
  { E, 0, "^(b+){3}$", "bb", true },
  { E, 0, "^(b+){2}$", "bb", true },
  { E, 0, "^(b+){2}$", "bbbbb", true },
  { E, 0, "^(b+){4}$", "bbbb", true },
  { E, 0, "^(b+b){2}$", "bbbbb", true },
  { E, 0, "(b+){2}", "abbb", true },
  { E, 0, "(b+){2}c", "bbbbc", true },
  { E, 0, "^(b|bb){3}$", "bb", true },
  { E, 0, "^(b|bb){3}$", "bbbbbb", true },
  { E, 0, "^(b|bb){3}$", "bbbbbbb", true },
  { E, 0, "^(a+|b+){3}$", "aab", true },
  { E, 0, "^(b+c?){2}$", "bbc", true },
  { E, 0, "x(b+|c){2}y", "xbby", true },
  { E, 0, "^(b|bb){2,3}$", "bbbbbb", true },
  { E, 0, "^(b+){2,4}$", "bbbbb", true },
  { E, 0, "^(b|bb){0,2}$", "bbbb", true },
  { E, 0, "^(b|bb){0,3}$", "bbbbbbb", true },
  { E, 0, "^(b+){0,2}$", "bbb", false },
  { E, 0, "^(b+){4,}$", "bbbbb", true },
  { E, 0, "^(b|bb){3,}$", "bbbb", true },
  { E, 0, "^(b+){2,}c", "bbbc", true },
  { E, 0, "^((b)+){2}$", "bbb", true },
  { E, 0, "^((a|b)+){2}$", "ab", true },
  { E, 0, "^((b+){2}){2}$", "bbbb", true },
  { E, 0, "^((b+){2}){2}$", "bbb", true },
  { E, 0, "^((b|bb){2}c){2}$", "bbbcbbc", true },
  { E, 0, "^((b)|(c))+{2}$", "bcb", true },
  { E, 0, "^(b*|c){3}$", "bcb", true },
  { E, 0, "^(b?){3}$", "bb", true },
  { E, 0, "^(b+|){3}$", "bb", true },
  { E, 0, "^(()|b){2}$", "b", true },
  { E, 0, "^(b*){2,3}c", "bbc", false },
  { E, 0, "(a?){2,}b", "aab", true },
  // X{M,M+1} whose one optional pass matches nothing reports the groups of
  // the pass before; with more passes optional, or inside a loop that
  // repeats X{M,M+1}, the empty last pass stands.
  { E, 0, "(.*){1,2}.", "acbca", true },
  { E, 0, "(b*){1,2}", "b", true },
  { E, 0, "(b?){2,3}", "bb", true },
  { E, 0, "(b|){1,2}c", "bc", true },
  { E, 0, "((b)*){1,2}.", "bb", true },
  { E, 0, "(a(b)?|c*){1,2}x", "abx", true },
  { E, 0, "(b?){1,3}", "b", true },
  { E, 0, "(b?){0,2}", "b", true },
  { E, 0, "(a(b*){1,2}){2}", "abab", true },
  { B, 0, "\\(a*\\)\\{1,2\\}.", "acbb", true },
  { B, 0, "^\\(bb*\\)\\{3\\}$", "bb", true },
  { B, 0, "^\\(bb*\\)\\{2\\}$", "bbb", true },
  { B, 0, "^\\(bb*\\)\\{3,\\}$", "bbbb", true },
  { B, 0, "^\\(b\\|bb\\)\\{3\\}$", "bbbbbb", true },
  { B, 0, "^\\(\\(b\\)b*\\)\\{2\\}\\2$", "bbbb", true },
  { B, 0, "^\\(b*\\)c\\(\\1b*\\)\\{2\\}$", "bcbbbb", true },
  { B, 0, "^\\(\\(bb*\\)c\\)\\{2\\}\\2$", "bcbbcbb", true },
  { E | PATTERN_ICASE, 0, "^(b|BB){3}$", "bB", true },
  { E | PATTERN_NEWLINE, 0, "^(b+){2}$", "a\nbb\nc", true },
  { E | PATTERN_NEWLINE, 0, "^(b+\n?){3}$", "b\nbb", true },
  { B, 0, "\\{", "{", false },  // listed below as a difference
};

int
host_cflags (int flags)
{
  return ((flags & PATTERN_EXTENDED) ? REG_EXTENDED : 0)
         | ((flags & PATTERN_ICASE) ? REG_ICASE : 0)
         | ((flags & PATTERN_NEWLINE) ? REG_NEWLINE : 0)
         | ((flags & PATTERN_NOSUB) ? REG_NOSUB : 0);
}

int
host_eflags (int flags)
{
  return ((flags & PATTERN_NOTBOL) ? REG_NOTBOL : 0)
         | ((flags & PATTERN_NOTEOL) ? REG_NOTEOL : 0);
}

constexpr int GROUPS = 10;

struct outcome
{
  int compile = -1;
  int execute = -1;
  int start[GROUPS];
  int end[GROUPS];
};

outcome
run_ours (int cflags, int eflags, const char *pattern, const char *subject)
{
  outcome out;
  compiled_pattern compiled{};
  out.compile = pattern_compile (&compiled, pattern, cflags);
  if (out.compile == 0)
    {
      pattern_match_span spans[GROUPS];
      out.execute = pattern_execute (&compiled, subject, GROUPS, spans,
                                     eflags);
      for (int i = 0; i < GROUPS; i++)
        {
          out.start[i] = spans[i].start;
          out.end[i] = spans[i].end;
        }
    }
  pattern_release (&compiled);
  return out;
}

outcome
run_host (int cflags, int eflags, const char *pattern, const char *subject)
{
  outcome out;
  regex_t compiled;
  out.compile = regcomp (&compiled, pattern, host_cflags (cflags));
  if (out.compile == 0)
    {
      regmatch_t spans[GROUPS];
      out.execute = regexec (&compiled, subject, GROUPS, spans,
                             host_eflags (eflags));
      for (int i = 0; i < GROUPS; i++)
        {
          out.start[i] = (int) spans[i].rm_so;
          out.end[i] = (int) spans[i].rm_eo;
        }
      regfree (&compiled);
    }
  return out;
}

TEST (Regex, AgreesWithHostRegexInCLocale)
{
  setlocale (LC_ALL, "C");
  for (const host_row &row : host_rows)
    {
      SCOPED_TRACE (std::string ("pattern \"") + row.pattern + "\" subject \""
                    + row.subject + "\"");
      outcome host = run_host (row.cflags, row.eflags, row.pattern,
                               row.subject);
      if (!row.compare_groups && host.compile != 0)
        continue;
      outcome ours = run_ours (row.cflags, row.eflags, row.pattern,
                               row.subject);
      ASSERT_EQ (ours.compile, host.compile);
      if (ours.compile != 0)
        continue;
      ASSERT_EQ (ours.execute, host.execute);
      if (ours.execute != 0)
        continue;
      EXPECT_EQ (ours.start[0], host.start[0]);
      EXPECT_EQ (ours.end[0], host.end[0]);
      for (int i = 1; row.compare_groups && i < GROUPS; i++)
        {
          EXPECT_EQ (ours.start[i], host.start[i]) << "group " << i;
          EXPECT_EQ (ours.end[i], host.end[i]) << "group " << i;
        }
    }
}

// Rows where this engine gives its own answer; the host's answer is in the
// comment.
struct own_row
{
  int cflags;
  const char *pattern;
  const char *subject;
  int compile;
  int execute;
  int start;
  int end;
};

const own_row own_rows[] = {
  // An interval needs its lower bound (host: {,3} is {0,3}).
  { E, "a{,3}b", "a", 10, 0, 0, 0 },
  { E, "a{,3}", "a", 9, 0, 0, 0 },
  // Nothing after an invalid interval is error 9 (host: 10).
  { E, "a{2,1}", "a", 9, 0, 0, 0 },
  // A bound above 32767 is invalid content (host: too big).
  { E, "a{32768}", "a", 10, 0, 0, 0 },
  { E, "a{1,32768}", "a", 10, 0, 0, 0 },
  // A run of repetition operators acts as one (host: error 13).
  { B, "a**", "aaa", 0, 0, 0, 3 },
  { B, "a\\{1\\}\\{2\\}", "aa", 0, 0, 0, 2 },
  // A basic-dialect interval with no lower bound and nothing after it
  // (host: 13).
  { B, "\\{", "{", 9, 0, 0, 0 },
  // A '[' at the end of the pattern (host: 2).
  { E, "a[", "a", 7, 0, 0, 0 },
  // A range cut off by the end of the pattern (host: 7).
  { E, "[a-", "a", 11, 0, 0, 0 },
  // A basic-dialect interval with nothing before it is a literal '{'
  // (host: 13).
  { B, "\\{2\\}a", "{2}a", 0, 0, 0, 4 },
  // An anchor is no operand: the star repeats "a^" (host: 13).
  { E, "a^*b", "b", 0, 0, 0, 1 },
  // A reference to a closed group in another alternative (host: 6).
  { E, "(a)|\\1", "x", 0, 1, 0, 0 },
  // A group that never took part leaves its reference unable to match.
  { E, "(a)|b\\1", "b", 0, 1, 0, 0 },
  // A reference to a counted group repeats the group's last pass: b, b,
  // then b again (host: no match).
  { B, "^\\(bb*\\)\\{2\\}\\1$", "bbb", 0, 0, 0, 3 },
};

TEST (Regex, DifferencesFromHost)
{
  setlocale (LC_ALL, "C");
  for (const own_row &row : own_rows)
    {
      SCOPED_TRACE (row.pattern);
      outcome ours = run_ours (row.cflags, 0, row.pattern, row.subject);
      ASSERT_EQ (ours.compile, row.compile);
      if (row.compile != 0)
        continue;
      ASSERT_EQ (ours.execute, row.execute);
      if (row.execute == 0)
        {
          EXPECT_EQ (ours.start[0], row.start);
          EXPECT_EQ (ours.end[0], row.end);
        }
    }
}

// Compiles with a syntax word and searches the whole subject.
struct mix_row
{
  uint64_t syntax;
  const char *pattern;
  size_t pattern_length;  // 0: up to the NUL
  const char *subject;
  size_t subject_length;  // 0: up to the NUL
  int compile;
  int start;   // -1: no match
  int length;
};

struct mix_result
{
  int compile;
  int start;
  int length;
};

mix_result
search_with_syntax (uint64_t syntax, const char *pattern, size_t plen,
                    const char *subject, size_t slen)
{
  compiled_pattern compiled{};
  compiled.fastmap = (unsigned char *) malloc (256);
  mix_result result{};
  result.compile = pattern_translate_to_program (pattern, plen, syntax,
                                                 &compiled);
  result.start = result.length = -1;
  if (result.compile == 0)
    {
      int32_t starts[1], ends[1];
      pattern_registers regs;
      compiled.flags |= PATTERN_FLAG_REGS_FIXED;
      regs.count = 1;
      regs.start = starts;
      regs.end = ends;
      result.start = pattern_search (&compiled, subject, (int) slen, 0,
                                     (int) slen, &regs);
      if (result.start >= 0)
        result.length = ends[0] - starts[0];
    }
  pattern_release (&compiled);
  return result;
}

constexpr uint64_t BRE = PATTERN_SYNTAX_POSIX_BASIC;
constexpr uint64_t ERE = PATTERN_SYNTAX_POSIX_EXTENDED;

const mix_row mix_rows[] = {
  // No bits at all: escaped groups and bar, no intervals, plain + and ?.
  { 0, "\\(a\\)b", 0, "xab", 0, 0, 1, 2 },
  { 0, "a\\|b", 0, "b", 0, 0, 0, 1 },
  { 0, "a+?", 0, "a+?", 0, 0, 0, 1 },
  { 0, "a\\{2\\}", 0, "a{2}", 0, 0, 0, 4 },
  { 0, "a.b", 0, "a\nb", 0, 0, -1, -1 },
  { 0, "a.b", 3, "a\0b", 3, 0, 0, 3 },
  { ERE, "a.b", 3, "a\0b", 3, 0, -1, -1 },
  { 0, "*a", 0, "*a", 0, 0, 0, 2 },
  { 0, ")", 0, ")", 0, 0, 0, 1 },
  { 0, "\\)", 0, ")", 0, 16, -1, -1 },
  { 0, "[\\]]", 0, "\\]", 0, 0, 0, 2 },
  { PATTERN_BACKSLASH_IN_BRACKETS, "[\\]]", 0, "\\]", 0, 0, 1, 1 },
  { PATTERN_BACKSLASH_IN_BRACKETS, "[\\", 0, "", 0, 5, -1, -1 },
  { 0, "[[:digit:]]", 0, "5d]", 0, 0, 1, 2 },
  { PATTERN_CHAR_CLASSES, "[[:digit:]]", 0, "d5", 0, 0, 1, 1 },
  { 0, "[z-a]", 0, "z", 0, 0, -1, -1 },
  { 0, "[z-ab]", 0, "zb", 0, 0, 1, 1 },
  { PATTERN_EMPTY_RANGE_ERROR, "[z-a]", 0, "z", 0, 11, -1, -1 },
  { 0, "[a-c-e]", 0, "de", 0, 0, -1, -1 },
  { 0, "[^a]", 0, "\n", 0, 0, 0, 1 },
  { PATTERN_NEGATED_BRACKET_REFUSES_NEWLINE, "[^a]", 0, "\n", 0, 0, -1, -1 },
  { PATTERN_DOT_MATCHES_NEWLINE, "a.b", 0, "a\nb", 0, 0, 0, 3 },
  // Escaped versus plain operators.
  { PATTERN_ESCAPED_PLUS_QUESTION, "a\\+", 0, "baa", 0, 0, 1, 2 },
  { PATTERN_ESCAPED_PLUS_QUESTION, "a+", 0, "aa+", 0, 0, 1, 2 },
  { PATTERN_ESCAPED_PLUS_QUESTION, "a\\?b", 0, "b", 0, 0, 0, 1 },
  { PATTERN_ESCAPED_PLUS_QUESTION, "a*\\", 0, "", 0, 5, -1, -1 },
  { ERE | PATTERN_LIMITED_OPERATORS, "a+|b", 0, "xa+|b", 0, 0, 1, 4 },
  { BRE | PATTERN_LIMITED_OPERATORS, "a\\|b", 0, "a|b", 0, 0, 0, 3 },
  { ERE | PATTERN_LIMITED_OPERATORS, "a*+", 0, "aa+", 0, 0, 0, 3 },
  { PATTERN_NEWLINE_ALTERNATES, "ab\ncd", 0, "xcd", 0, 0, 1, 2 },
  { ERE, "ab\ncd", 0, "ab\ncd", 0, 0, 0, 5 },
  { PATTERN_INTERVALS, "a\\{2\\}", 0, "aaa", 0, 0, 0, 2 },
  { PATTERN_INTERVALS, "a{2}", 0, "a{2}", 0, 0, 0, 4 },
  { PATTERN_INTERVALS | PATTERN_PLAIN_BRACES, "a{2}", 0, "aaa", 0, 0, 0,
    2 },
  { PATTERN_PLAIN_PARENS, "(a)\\(", 0, "a(", 0, 0, 0, 2 },
  { PATTERN_PLAIN_BAR, "a|b", 0, "b", 0, 0, 0, 1 },
  { PATTERN_PLAIN_BAR, "a\\|b", 0, "a|b", 0, 0, 0, 3 },
  { BRE | PATTERN_NO_BACKREFS, "\\(a\\)\\1", 0, "aa1", 0, 0, 1, 2 },
  { BRE, "\\(a\\1\\)", 0, "a1", 0, 0, 0, 2 },
  { BRE | PATTERN_NO_WORD_OPERATORS, "\\w\\<", 0, "w<", 0, 0, 0, 2 },
  { BRE, "\\w\\>", 0, "ab ", 0, 0, 1, 1 },
  { ERE, "a\\B", 0, "a ab", 0, 0, 2, 1 },
  // Misplaced operators: literal, empty repeat or error.
  { PATTERN_OPERATORS_ANYWHERE, "*a", 0, "a", 0, 0, 0, 1 },
  { PATTERN_OPERATORS_ANYWHERE | PATTERN_MISPLACED_OPERATOR_ERROR, "*a", 0,
    "a", 0, 13, -1, -1 },
  { PATTERN_INTERVALS | PATTERN_PLAIN_BRACES, "{2}a", 0, "{2}a", 0, 0, 0, 4 },
  { PATTERN_INTERVALS | PATTERN_PLAIN_BRACES | PATTERN_OPERATORS_ANYWHERE,
    "{2}a", 0, "a", 0, 0, 0, 1 },
  { ERE | PATTERN_BAD_INTERVAL_LITERAL, "a{x", 0, "a{x", 0, 0, 0, 3 },
  { ERE | PATTERN_BAD_INTERVAL_LITERAL, "a{2,1}", 0, "a{2,1}", 0, 0, 0, 6 },
  { ERE | PATTERN_BAD_INTERVAL_LITERAL, "{1}", 0, "{1}", 0, 0, 0, 0 },
  { ERE, "a{x", 0, "", 0, 9, -1, -1 },
  { ERE, "a{40000}", 0, "", 0, 10, -1, -1 },
  { ERE, "a{40000,}", 0, "", 0, 9, -1, -1 },
  // Anchors only in their places without PATTERN_ANCHORS_ANYWHERE.
  { ERE & ~PATTERN_ANCHORS_ANYWHERE, "a^b$c", 0, "a^b$c", 0, 0, 0, 5 },
  { ERE & ~PATTERN_ANCHORS_ANYWHERE, "(^a|b$)", 0, "ba", 0, 0, -1, -1 },
  { ERE & ~PATTERN_STRAY_CLOSE_PAREN_LITERAL, "a)", 0, "", 0, 16, -1, -1 },
  // The first match wins with PATTERN_FIRST_MATCH, else the longest.
  { ERE, "a|ab", 0, "abc", 0, 0, 0, 2 },
  { ERE | PATTERN_FIRST_MATCH, "a|ab", 0, "abc", 0, 0, 0, 1 },
  { ERE | PATTERN_FIRST_MATCH, "a*", 0, "aa", 0, 0, 0, 2 },
};

TEST (Regex, SyntaxBitMixes)
{
  setlocale (LC_ALL, "C");
  for (const mix_row &row : mix_rows)
    {
      SCOPED_TRACE (std::string ("pattern \"") + row.pattern + "\" syntax "
                    + std::to_string (row.syntax));
      size_t plen = row.pattern_length ? row.pattern_length
                                       : strlen (row.pattern);
      size_t slen = row.subject_length ? row.subject_length
                                       : strlen (row.subject);
      mix_result got = search_with_syntax (row.syntax, row.pattern, plen,
                                           row.subject, slen);
      EXPECT_EQ (got.compile, row.compile);
      EXPECT_EQ (got.start, row.start);
      EXPECT_EQ (got.length, row.length);
    }
}

TEST (Regex, VersionPatternWithoutSubMatches)
{
  compiled_pattern compiled{};
  ASSERT_EQ (pattern_compile (&compiled,
                              "^([1-9][0-9]*|0)(\\.([1-9][0-9]*|0))*$",
                              PATTERN_EXTENDED | PATTERN_NOSUB),
             0);
  EXPECT_EQ (compiled.group_count, 3u);
  EXPECT_EQ (pattern_execute (&compiled, "14.2.0", 0, nullptr, 0), 0);
  EXPECT_EQ (pattern_execute (&compiled, "14.02", 0, nullptr, 0), 1);
  EXPECT_EQ (pattern_execute (&compiled, "1..2", 0, nullptr, 0), 1);
  pattern_release (&compiled);
  EXPECT_EQ (compiled.buffer, nullptr);
  EXPECT_EQ (compiled.fastmap, nullptr);
}

TEST (Regex, ExecuteFillsUnusedGroupsAndExtraSpans)
{
  compiled_pattern compiled{};
  ASSERT_EQ (pattern_compile (&compiled, "(a)|b", PATTERN_EXTENDED), 0);
  pattern_match_span spans[4];
  ASSERT_EQ (pattern_execute (&compiled, "b", 4, spans, 0), 0);
  EXPECT_EQ (spans[0].start, 0);
  EXPECT_EQ (spans[0].end, 1);
  for (int i = 1; i < 4; i++)
    {
      EXPECT_EQ (spans[i].start, -1);
      EXPECT_EQ (spans[i].end, -1);
    }
  pattern_release (&compiled);
}

TEST (Regex, EmptyText)
{
  compiled_pattern compiled{};
  ASSERT_EQ (pattern_compile (&compiled, "a*", PATTERN_EXTENDED), 0);
  EXPECT_NE (compiled.flags & PATTERN_FLAG_CAN_MATCH_EMPTY, 0);
  EXPECT_EQ (pattern_execute (&compiled, "", 0, nullptr, 0), 0);
  pattern_release (&compiled);
  ASSERT_EQ (pattern_compile (&compiled, "a+", PATTERN_EXTENDED), 0);
  EXPECT_EQ (compiled.flags & PATTERN_FLAG_CAN_MATCH_EMPTY, 0);
  EXPECT_EQ (pattern_execute (&compiled, "", 0, nullptr, 0), 1);
  pattern_release (&compiled);
}

// Compiles PATTERN with SYNTAX into a record with a fastmap.
compiled_pattern
compile_syntax (uint64_t syntax, const char *pattern)
{
  compiled_pattern compiled{};
  compiled.fastmap = (unsigned char *) malloc (256);
  EXPECT_EQ (pattern_translate_to_program (pattern, strlen (pattern), syntax,
                                           &compiled),
             0);
  return compiled;
}

TEST (Regex, MatchAtOnePosition)
{
  compiled_pattern compiled = compile_syntax (ERE, "ab*");
  EXPECT_EQ (pattern_match (&compiled, "xabbb", 5, 1, nullptr), 4);
  EXPECT_EQ (pattern_match (&compiled, "xabbb", 5, 0, nullptr), -1);
  EXPECT_EQ (pattern_match (&compiled, "xabbb", 5, 6, nullptr), -1);
  EXPECT_EQ (pattern_match (&compiled, "xabbb", 5, -1, nullptr), -1);
  pattern_release (&compiled);
}

TEST (Regex, TwoPiecesAndStopPosition)
{
  compiled_pattern compiled = compile_syntax (ERE, "(ab)+c");
  int32_t starts[2], ends[2];
  pattern_registers regs{ 2, starts, ends };
  compiled.flags |= PATTERN_FLAG_REGS_FIXED;
  // The match runs across the boundary of the two pieces.
  EXPECT_EQ (pattern_search_two (&compiled, "xxaba", 5, "bc", 2, 0, 7, &regs,
                                 7),
             2);
  EXPECT_EQ (starts[0], 2);
  EXPECT_EQ (ends[0], 7);
  EXPECT_EQ (starts[1], 4);
  EXPECT_EQ (ends[1], 6);
  // A stop position before the 'c' leaves no match.
  EXPECT_EQ (pattern_match_two (&compiled, "xxaba", 5, "bc", 2, 2, &regs, 6),
             -1);
  EXPECT_EQ (pattern_match_two (&compiled, "xxaba", 5, "bc", 2, 2, &regs, 7),
             5);
  pattern_release (&compiled);

  // The end-of-text anchor refers to the real end, not to the stop.
  compiled = compile_syntax (ERE, "a$");
  EXPECT_EQ (pattern_match_two (&compiled, "a", 1, "b", 1, 0, nullptr, 1),
             -1);
  EXPECT_EQ (pattern_match_two (&compiled, "b", 1, "a", 1, 1, nullptr, 2), 1);
  pattern_release (&compiled);
}

TEST (Regex, SearchRanges)
{
  compiled_pattern compiled = compile_syntax (ERE, "ab");
  const char *text = "abxxab";
  EXPECT_EQ (pattern_search (&compiled, text, 6, 1, 5, nullptr), 4);
  EXPECT_EQ (pattern_search (&compiled, text, 6, 1, 2, nullptr), -1);
  // Backward from the end finds the last one first.
  EXPECT_EQ (pattern_search (&compiled, text, 6, 5, -5, nullptr), 4);
  EXPECT_EQ (pattern_search (&compiled, text, 6, 3, -3, nullptr), 0);
  // A range beyond the text is clipped; a start outside it fails.
  EXPECT_EQ (pattern_search (&compiled, text, 6, 0, 100, nullptr), 0);
  EXPECT_EQ (pattern_search (&compiled, text, 6, 2, -100, nullptr), 0);
  EXPECT_EQ (pattern_search (&compiled, text, 6, 7, 1, nullptr), -1);
  EXPECT_EQ (pattern_search (&compiled, text, 6, -1, 3, nullptr), -1);
  pattern_release (&compiled);

  // An anchored pattern is tried only at position 0 of a forward search.
  compiled = compile_syntax (ERE, "\\`ab");
  EXPECT_EQ (pattern_search (&compiled, text, 6, 0, 6, nullptr), 0);
  EXPECT_EQ (pattern_search (&compiled, text, 6, 1, 5, nullptr), -1);
  pattern_release (&compiled);
}

TEST (Regex, RegisterModes)
{
  compiled_pattern compiled = compile_syntax (ERE, "(a)(b)?");
  pattern_registers regs{ 0, nullptr, nullptr };
  // Mode 0 allocates at least 30 entries and switches to mode 1.
  ASSERT_EQ (pattern_search (&compiled, "xa", 2, 0, 2, &regs), 1);
  EXPECT_EQ (regs.count, 30u);
  EXPECT_EQ (compiled.flags & PATTERN_FLAG_REGS_MASK,
             PATTERN_FLAG_REGS_REALLOCATE);
  EXPECT_EQ (regs.start[0], 1);
  EXPECT_EQ (regs.end[0], 2);
  EXPECT_EQ (regs.start[1], 1);
  EXPECT_EQ (regs.start[2], -1);
  EXPECT_EQ (regs.start[29], -1);
  free (regs.start);
  free (regs.end);

  // Mode 1 grows registers that are too small to group_count + 2.
  int32_t *starts = (int32_t *) malloc (sizeof (int32_t));
  int32_t *ends = (int32_t *) malloc (sizeof (int32_t));
  pattern_set_registers (&compiled, &regs, 1, starts, ends);
  ASSERT_EQ (pattern_search (&compiled, "ab", 2, 0, 2, &regs), 0);
  EXPECT_EQ (regs.count, 4u);
  EXPECT_EQ (regs.end[0], 2);
  EXPECT_EQ (regs.start[2], 1);
  EXPECT_EQ (regs.end[2], 2);
  EXPECT_EQ (regs.start[3], -1);
  free (regs.start);
  free (regs.end);

  // Mode 2 fills only the caller's entries.
  int32_t fixed_starts[2] = { 7, 7 }, fixed_ends[2] = { 7, 7 };
  regs = { 2, fixed_starts, fixed_ends };
  compiled.flags = (uint8_t) ((compiled.flags & ~PATTERN_FLAG_REGS_MASK)
                              | PATTERN_FLAG_REGS_FIXED);
  ASSERT_EQ (pattern_search (&compiled, "ab", 2, 0, 2, &regs), 0);
  EXPECT_EQ (regs.start, fixed_starts);
  EXPECT_EQ (fixed_starts[1], 0);
  EXPECT_EQ (fixed_ends[1], 1);

  pattern_set_registers (&compiled, &regs, 0, nullptr, nullptr);
  EXPECT_EQ (compiled.flags & PATTERN_FLAG_REGS_MASK,
             PATTERN_FLAG_REGS_ALLOCATE);
  EXPECT_EQ (regs.count, 0u);
  EXPECT_EQ (regs.start, nullptr);
  pattern_release (&compiled);
}

TEST (Regex, SyntaxWordEntries)
{
  uint64_t saved = pattern_set_syntax (ERE);
  compiled_pattern compiled{};
  EXPECT_EQ (pattern_compile_with_syntax ("a+(b", 4, &compiled),
             std::string ("Unmatched ( or \\("));
  EXPECT_EQ (pattern_compile_with_syntax ("^b+", 3, &compiled), nullptr);
  EXPECT_NE (compiled.flags & PATTERN_FLAG_NEWLINE_ANCHOR, 0);
  compiled.fastmap = (unsigned char *) malloc (256);
  EXPECT_EQ (pattern_compile_fastmap (&compiled), 0);
  EXPECT_EQ (compiled.fastmap[(unsigned char) 'b'], 1);
  EXPECT_EQ (compiled.fastmap[(unsigned char) 'a'], 0);
  // The newline anchor lets '^' match after a newline.
  EXPECT_EQ (pattern_search (&compiled, "a\nbb", 4, 0, 4, nullptr), 2);
  pattern_release (&compiled);
  EXPECT_EQ (pattern_set_syntax (saved), ERE);
}

TEST (Regex, ProcessWidePattern)
{
  EXPECT_EQ (pattern_compile_static (nullptr),
             std::string ("No previous regular expression"));
  EXPECT_EQ (pattern_execute_static ("abc"), 0);
  uint64_t saved = pattern_set_syntax (ERE);
  EXPECT_EQ (pattern_compile_static ("b+c"), nullptr);
  EXPECT_EQ (pattern_compile_static (nullptr), nullptr);
  EXPECT_EQ (pattern_execute_static ("abbc"), 1);
  EXPECT_EQ (pattern_execute_static ("ac"), 0);
  // A failed compilation leaves nothing that matches.
  EXPECT_EQ (pattern_compile_static ("a|b|[z-a]"),
             std::string ("Invalid range end"));
  EXPECT_EQ (pattern_execute_static ("abbc"), 0);
  EXPECT_EQ (pattern_compile_static (nullptr), nullptr);
  pattern_set_syntax (saved);
}

TEST (Regex, ErrorMessages)
{
  const char *texts[] = {
    "Success",
    "No match",
    "Invalid regular expression",
    "Invalid collation character",
    "Invalid character class name",
    "Trailing backslash",
    "Invalid back reference",
    "Unmatched [ or [^",
    "Unmatched ( or \\(",
    "Unmatched \\{",
    "Invalid content of \\{\\}",
    "Invalid range end",
    "Memory exhausted",
    "Invalid preceding regular expression",
    "Premature end of regular expression",
    "Regular expression too big",
    "Unmatched ) or \\)",
  };
  char buffer[64];
  for (int code = 0; code <= 16; code++)
    {
      EXPECT_EQ (pattern_error_message (code, nullptr, buffer, sizeof buffer),
                 strlen (texts[code]) + 1);
      EXPECT_STREQ (buffer, texts[code]);
    }
  memset (buffer, 'x', sizeof buffer);
  EXPECT_EQ (pattern_error_message (1, nullptr, buffer, 5), 9u);
  EXPECT_STREQ (buffer, "No m");
  EXPECT_EQ (pattern_error_message (1, nullptr, buffer, 0), 9u);
  EXPECT_EQ (buffer[0], 'N');
  EXPECT_DEATH (pattern_error_message (17, nullptr, buffer, sizeof buffer),
                "");
}

struct error_row
{
  int cflags;
  const char *pattern;
  int code;
};

TEST (Regex, CompileErrors)
{
  const error_row rows[] = {
    { E, "[z-a]", 11 },       { E, "[[:foo:]]", 4 },
    { E, "[[:toolong:]]", 4 }, { E, "[[=ab=]]", 3 },
    { E, "[[.ab.]]", 3 },      { E, "[a", 7 },
    { E, "a\\", 5 },          { B, "a\\", 5 },
    { E, "(a)\\2", 6 },        { E, "*a", 13 },
    { E, "a{2,1}b", 10 },      { E, "a{,3}b", 10 },
    { E, "a{2,1}", 9 },        { E, "a{,3}", 9 },
    { E, "a{1", 9 },           { E, "(a", 8 },
    { B, "\\(a", 8 },          { B, "a\\)", 8 },
    { E, "[[:alpha:]-z]", 11 }, { E, "[[=a=]-z]", 11 },
  };
  for (const error_row &row : rows)
    {
      SCOPED_TRACE (row.pattern);
      compiled_pattern compiled{};
      EXPECT_EQ (pattern_compile (&compiled, row.pattern, row.cflags),
                 row.code);
      pattern_release (&compiled);
    }
}

TEST (Regex, BracketForms)
{
  // ']' first is a member; an unclosed class name leaves '[' and ':' as
  // members.
  compiled_pattern compiled = compile_syntax (ERE, "[]a]");
  EXPECT_EQ (pattern_search (&compiled, "x]", 2, 0, 2, nullptr), 1);
  pattern_release (&compiled);
  compiled = compile_syntax (ERE, "[[:]+");
  EXPECT_EQ (pattern_search (&compiled, "x:[", 3, 0, 3, nullptr), 1);
  pattern_release (&compiled);
  compiled = compile_syntax (ERE, "[[.].]x]+");
  EXPECT_EQ (pattern_search (&compiled, "a]x", 3, 0, 3, nullptr), 1);
  pattern_release (&compiled);
}

TEST (Regex, ByteCodeShape)
{
  // A literal run of 256 bytes is split into runs of 255 and 1.
  std::string run (256, 'q');
  compiled_pattern compiled = compile_syntax (BRE, run.c_str ());
  ASSERT_EQ (compiled.used, 2u + 255 + 2 + 1);
  EXPECT_EQ (compiled.buffer[0], 2);
  EXPECT_EQ (compiled.buffer[1], 255);
  EXPECT_EQ (compiled.buffer[257], 2);
  EXPECT_EQ (compiled.buffer[258], 1);
  pattern_release (&compiled);

  // ab*: the a in one run, the b in its own under the loop.
  compiled = compile_syntax (BRE, "ab*");
  const unsigned char expected[] = { 2, 1, 'a', 15, 6, 0, 2, 1, 'b', 18, 0xf7,
                                     0xff };
  ASSERT_EQ (compiled.used, sizeof expected);
  EXPECT_EQ (memcmp (compiled.buffer, expected, sizeof expected), 0);
  pattern_release (&compiled);
}

TEST (Regex, PatternTooBig)
{
  // 40 sets of 34 bytes under a {1,2000} interval: fine while small.
  std::string sets;
  for (int i = 0; i < 40; i++)
    sets += "[^\xff]";
  compiled_pattern compiled{};
  std::string pattern = "(" + sets + ")";
  for (int i = 0; i < 60; i++)
    pattern += "(" + sets + ")";
  // 61 groups of 40 bitmaps of 32 bytes: about 80000 bytes of code.
  EXPECT_EQ (pattern_translate_to_program (pattern.data (), pattern.size (),
                                           ERE, &compiled),
             15);
  pattern_release (&compiled);

  // A loop whose jump back would not fit the 16-bit offset is too big too,
  // even though its code stays below 65536 bytes.
  std::string wide = "(" + std::string (40000, 'x') + ")*";
  compiled_pattern loop{};
  EXPECT_EQ (pattern_translate_to_program (wide.data (), wide.size (), ERE,
                                           &loop),
             15);
  pattern_release (&loop);
}

TEST (Regex, FailureStackIsBounded)
{
  // Every a of a* before a final a keeps a failure point: 30000 of them
  // need more than the 76000 items the stack may hold.
  std::string text (30000, 'a');
  compiled_pattern compiled = compile_syntax (ERE, "a*a");
  EXPECT_EQ (pattern_match (&compiled, text.data (), (int) text.size (), 0,
                            nullptr),
             -2);
  EXPECT_EQ (pattern_search (&compiled, text.data (), (int) text.size (), 0,
                             (int) text.size (), nullptr),
             -2);
  pattern_release (&compiled);

  compiled = compiled_pattern{};
  ASSERT_EQ (pattern_compile (&compiled, "a*a", PATTERN_EXTENDED), 0);
  // Running out decided nothing: it is no "no match".
  EXPECT_EQ (pattern_execute (&compiled, text.c_str (), 0, nullptr, 0),
             PATTERN_NO_MEMORY);
  // A shorter text fits.
  std::string short_text (5000, 'a');
  pattern_match_span span;
  EXPECT_EQ (pattern_execute (&compiled, short_text.c_str (), 1, &span, 0),
             0);
  EXPECT_EQ (span.end, 5000);
  pattern_release (&compiled);
}

// LENGTH bytes of 'a' and a NUL, made of one mebibyte of memory mapped
// again and again, so that a text longer than INT_MAX costs little.
class repeated_text
{
public:
  explicit repeated_text (size_t length)
  {
    const size_t chunk = size_t (1) << 20;
    size_t whole = length / chunk;
    span = (whole + 1) * chunk;
    int fd = memfd_create ("text", 0);
    std::string bytes (chunk, 'a');
    bool made = fd >= 0 && pwrite (fd, bytes.data (), chunk, 0) == (ssize_t) chunk;
    bytes.resize (length % chunk);
    bytes.resize (chunk, '\0');
    made = made && pwrite (fd, bytes.data (), chunk, chunk) == (ssize_t) chunk;
    void *region = mmap (nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS,
                         -1, 0);
    made = made && region != MAP_FAILED;
    text = (char *) region;
    for (size_t i = 0; made && i <= whole; i++)
      made = mmap (text + i * chunk, chunk, PROT_READ, MAP_SHARED | MAP_FIXED,
                   fd, i < whole ? 0 : chunk)
             != MAP_FAILED;
    if (fd >= 0)
      close (fd);
    if (!made)
      abort ();
  }
  ~repeated_text () { munmap (text, span); }
  repeated_text (const repeated_text &) = delete;
  repeated_text &operator= (const repeated_text &) = delete;

  char *text;

private:
  size_t span;
};

TEST (Regex, TextLongerThanIntMaxIsRefused)
{
  // 2^32 + 2 bytes: cut to an int, the text would be its first two.
  repeated_text long_text ((size_t (1) << 32) + 2);
  ASSERT_EQ (strlen (long_text.text), (size_t (1) << 32) + 2);
  compiled_pattern compiled{};
  ASSERT_EQ (pattern_compile (&compiled, "^aa$", PATTERN_EXTENDED), 0);
  pattern_match_span span;
  EXPECT_EQ (pattern_execute (&compiled, long_text.text, 1, &span, 0),
             PATTERN_NO_MEMORY);
  EXPECT_EQ (pattern_execute (&compiled, long_text.text, 0, nullptr, 0),
             PATTERN_NO_MEMORY);
  pattern_release (&compiled);

  uint64_t saved = pattern_set_syntax (ERE);
  ASSERT_EQ (pattern_compile_static ("^aa$"), nullptr);
  EXPECT_EQ (pattern_execute_static ("aa"), 1);
  EXPECT_EQ (pattern_execute_static (long_text.text), -1);
  // The failure stack running out is no "no match" either.
  std::string many (30000, 'a');
  ASSERT_EQ (pattern_compile_static ("a*a"), nullptr);
  EXPECT_EQ (pattern_execute_static (many.c_str ()), -1);
  pattern_set_syntax (saved);
}

TEST (Regex, LoopWithDisjointFollowerDropsFailurePoints)
{
  // a*b: nothing after the loop starts with a, so the loop keeps no failure
  // points and a long run of a's fits.
  std::string text (100000, 'a');
  text += 'b';
  compiled_pattern compiled = compile_syntax (ERE, "a*b");
  EXPECT_EQ (pattern_match (&compiled, text.data (), (int) text.size (), 0,
                            nullptr),
             (int) text.size ());
  pattern_release (&compiled);
}

TEST (Regex, EmptyLoopBodiesTerminate)
{
  const char *patterns[] = { "(a*)*", "(a*)+", "(()|a)*", "(a?)*b", "(^)*" };
  for (const char *pattern : patterns)
    {
      SCOPED_TRACE (pattern);
      compiled_pattern compiled{};
      ASSERT_EQ (pattern_compile (&compiled, pattern, PATTERN_EXTENDED), 0);
      EXPECT_EQ (pattern_execute (&compiled, "xb", 0, nullptr, 0), 0);
      pattern_release (&compiled);
    }
}

TEST (Regex, NestedLoopsTryAHeadOncePerPosition)
{
  // Nested loops whose bodies can match empty split a run of a's in
  // exponentially many ways, all failing at the end; 30 a's are out of
  // reach unless a loop head already tried at a position fails there.
  setlocale (LC_ALL, "C");
  const char *patterns[] = { "((a?){1,}b?){1,}c", "((a?)+b?)+c",
                             "((a?)*b?)*c", "((a?){2,}b?){2,}c",
                             "((a?){2,5}b?){2,5}c", "^(((a?)+b?)+c)$" };
  std::string run (30, 'a');
  for (const char *pattern : patterns)
    for (const std::string &subject : { run, run + "c", run + "bc" })
      {
        SCOPED_TRACE (std::string ("pattern \"") + pattern + "\" subject \""
                      + subject + "\"");
        outcome host = run_host (E, 0, pattern, subject.c_str ());
        outcome ours = run_ours (E, 0, pattern, subject.c_str ());
        ASSERT_EQ (ours.execute, host.execute);
        if (ours.execute != 0)
          continue;
        EXPECT_EQ (ours.start[0], host.start[0]);
        EXPECT_EQ (ours.end[0], host.end[0]);
      }
}

int head_table_requests;

void *
refuse_head_table (size_t, size_t)
{
  head_table_requests++;
  return nullptr;
}

TEST (Regex, RefusedHeadTableEndsTheSearch)
{
  // Without its table of loop heads tried, (a*)*b takes exponential time
  // on a run of a's; the search that cannot have the table gives up as one
  // whose failure stack runs out, at once and without an answer.  A search
  // asks for the table on 4 a's, a match from position 0 on 5.
  struct
  {
    int size;
    int search;
    int match;
  } rows[] = { { 3, -1, -1 }, { 4, -2, -1 }, { 5, -2, -2 },
               { 2000, -2, -2 } };
  void *(*saved) (size_t, size_t) = pattern_head_table_alloc;
  pattern_head_table_alloc = refuse_head_table;
  compiled_pattern compiled = compile_syntax (ERE, "(a*)*b");
  for (const auto &row : rows)
    {
      SCOPED_TRACE (row.size);
      std::string text (row.size, 'a');
      head_table_requests = 0;
      EXPECT_EQ (pattern_search (&compiled, text.data (), row.size, 0,
                                 row.size, nullptr),
                 row.search);
      EXPECT_EQ (pattern_match (&compiled, text.data (), row.size, 0, nullptr),
                 row.match);
      EXPECT_EQ (head_table_requests, (row.search == -2) + (row.match == -2));
    }
  pattern_release (&compiled);

  compiled = compiled_pattern{};
  ASSERT_EQ (pattern_compile (&compiled, "(a*)*b", PATTERN_EXTENDED), 0);
  EXPECT_EQ (pattern_execute (&compiled, "aaaa", 0, nullptr, 0),
             PATTERN_NO_MEMORY);
  pattern_release (&compiled);
  pattern_head_table_alloc = saved;
}

TEST (Regex, GroupsBeyond255HaveNoRegisters)
{
  // Group 250 holds groups 251 to 261; only those up to 255 have code, so
  // the loop around it saves and restores no group beyond 255.
  std::string pattern;
  for (int i = 0; i < 249; i++)
    pattern += "()";
  pattern += "(((a)(b)(c))(d)(e)(f)(g)(h)(i)(j))*x";
  compiled_pattern compiled{};
  ASSERT_EQ (pattern_compile (&compiled, pattern.c_str (), PATTERN_EXTENDED),
             0);
  EXPECT_EQ (compiled.group_count, 261u);
  pattern_match_span spans[264];
  ASSERT_EQ (pattern_execute (&compiled, "abcdefghijabcdefghijx", 264, spans,
                              0),
             0);
  EXPECT_EQ (spans[0].end, 21);
  EXPECT_EQ (spans[250].start, 10);
  EXPECT_EQ (spans[250].end, 20);
  EXPECT_EQ (spans[255].start, 13);
  EXPECT_EQ (spans[255].end, 14);
  for (int i = 256; i < 264; i++)
    EXPECT_EQ (spans[i].start, -1) << i;
  pattern_release (&compiled);
}

TEST (Regex, CaseFolding)
{
  compiled_pattern compiled{};
  ASSERT_EQ (pattern_compile (&compiled, "[[:lower:]]+X",
                              PATTERN_EXTENDED | PATTERN_ICASE),
             0);
  ASSERT_NE (compiled.translate, nullptr);
  pattern_match_span span;
  ASSERT_EQ (pattern_execute (&compiled, "--ABx", 1, &span, 0), 0);
  EXPECT_EQ (span.start, 2);
  EXPECT_EQ (span.end, 5);
  pattern_release (&compiled);
  EXPECT_EQ (compiled.translate, nullptr);
}

TEST (Regex, FastmapOfAlternativesAndLoops)
{
  compiled_pattern compiled = compile_syntax (ERE, "(ab|[cd]x*|\\w)e?");
  ASSERT_EQ (pattern_build_fastmap (&compiled), 0);
  EXPECT_EQ (compiled.fastmap[(unsigned char) 'a'], 1);
  EXPECT_EQ (compiled.fastmap[(unsigned char) 'c'], 1);
  EXPECT_EQ (compiled.fastmap[(unsigned char) '_'], 1);
  EXPECT_EQ (compiled.fastmap[(unsigned char) '-'], 0);
  EXPECT_EQ (compiled.flags & PATTERN_FLAG_CAN_MATCH_EMPTY, 0);
  EXPECT_NE (compiled.flags & PATTERN_FLAG_FASTMAP_ACCURATE, 0);
  pattern_release (&compiled);

  compiled = compile_syntax (ERE, "()\\1");
  ASSERT_EQ (pattern_build_fastmap (&compiled), 0);
  // A back reference gives up on the map.
  EXPECT_NE (compiled.flags & PATTERN_FLAG_CAN_MATCH_EMPTY, 0);
  pattern_release (&compiled);
}

// Patterns built at random from a fixed seed, leaving out what the two
// engines are allowed to read differently: stacked repetition operators, an
// operator right after an anchor or an open group, and back references.
std::string
random_pattern (uint32_t &seed, bool extended)
{
  static const char *const ere_atoms[] = {
    "a", "b", "(", ")", "|", "*", "+", "?", "[ab]", ".", "^", "$", "{1,2}",
    "{2}", "[^a]", "(a|b)", "ab", "()", "{0,1}"
  };
  static const char *const bre_atoms[] = {
    "a", "b", "\\(", "\\)", "*", "[ab]", ".", "^", "$", "\\{1,2\\}",
    "\\{2\\}", "[^a]", "ab", "\\(a*\\)"
  };
  auto next = [&seed] (uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  std::string pattern;
  uint32_t atoms = 1 + next (6);
  for (uint32_t i = 0; i < atoms; i++)
    pattern += extended ? ere_atoms[next (19)] : bre_atoms[next (14)];
  return pattern;
}

bool
reads_differently (const std::string &p)
{
  auto repeat = [] (char c) {
    return c == '*' || c == '+' || c == '?' || c == '{';
  };
  for (size_t k = 1; k < p.size (); k++)
    {
      char a = p[k - 1], b = p[k];
      if (b == '\\' && k + 1 < p.size () && p[k + 1] == '{')
        b = '{';
      bool after_operand = a == '*' || a == '+' || a == '?' || a == '}';
      bool after_anchor = a == '^' || a == '(' || a == '|' || a == '$';
      if ((after_operand || after_anchor) && repeat (b))
        return true;
    }
  return repeat (p[0]) || (p[0] == '\\' && p.size () > 1 && p[1] == '{');
}

TEST (Regex, AgreesWithHostOnGeneratedPatterns)
{
  setlocale (LC_ALL, "C");
  uint32_t seed = 2024;
  int compared = 0;
  for (int round = 0; round < 6000; round++)
    {
      bool extended = round % 2 == 0;
      std::string pattern = random_pattern (seed, extended);
      if (reads_differently (pattern))
        continue;
      std::string subject;
      for (uint32_t n = (seed >> 8) % 7; n > 0; n--)
        {
          seed = seed * 1103515245u + 12345u;
          subject += "ab"[(seed >> 16) & 1];
        }
      SCOPED_TRACE ("pattern \"" + pattern + "\" subject \"" + subject + "\"");
      int flags = extended ? PATTERN_EXTENDED : 0;
      outcome host = run_host (flags, 0, pattern.c_str (), subject.c_str ());
      outcome ours = run_ours (flags, 0, pattern.c_str (), subject.c_str ());
      ASSERT_EQ (ours.compile == 0, host.compile == 0);
      if (host.compile != 0)
        continue;
      ASSERT_EQ (ours.execute, host.execute);
      if (host.execute == 0)
        {
          EXPECT_EQ (ours.start[0], host.start[0]);
          EXPECT_EQ (ours.end[0], host.end[0]);
        }
      compared++;
    }
  EXPECT_GT (compared, 1000);
}

} // namespace
