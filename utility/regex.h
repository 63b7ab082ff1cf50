/* Regular expressions over 8-bit text: a compiler from pattern to byte code
   under a word of syntax bits (POSIX basic, POSIX extended and every mix),
   a backtracking matcher whose failure stack lives on the caller's stack,
   searches helped by a first-byte map, and the POSIX-style and BSD-style
   entry points.  */
#ifndef TAV_UTILITY_REGEX_H
#define TAV_UTILITY_REGEX_H

#include <cstddef>
#include <cstdint>

/* The caller owns the record; buffer, fastmap and translate are heap blocks
   that `pattern_release` frees.  */
struct compiled_pattern
{
  unsigned char *buffer;
  uint64_t allocated;
  uint64_t used;
  uint64_t syntax;
  unsigned char *fastmap;
  unsigned char *translate;
  uint64_t group_count;
  uint8_t flags;
};

/* Bits of compiled_pattern::flags.  */
enum : uint8_t
{
  PATTERN_FLAG_CAN_MATCH_EMPTY = 0x01,
  PATTERN_FLAG_REGS_MASK = 0x06,
  PATTERN_FLAG_REGS_ALLOCATE = 0x00,
  PATTERN_FLAG_REGS_REALLOCATE = 0x02,
  PATTERN_FLAG_REGS_FIXED = 0x04,
  PATTERN_FLAG_FASTMAP_ACCURATE = 0x08,
  PATTERN_FLAG_NO_SUB = 0x10,
  PATTERN_FLAG_NOT_BOL = 0x20,
  PATTERN_FLAG_NOT_EOL = 0x40,
  PATTERN_FLAG_NEWLINE_ANCHOR = 0x80
};

/* Syntax bits.  */
constexpr uint64_t PATTERN_BACKSLASH_IN_BRACKETS = 0x1;
constexpr uint64_t PATTERN_ESCAPED_PLUS_QUESTION = 0x2;
constexpr uint64_t PATTERN_CHAR_CLASSES = 0x4;
constexpr uint64_t PATTERN_ANCHORS_ANYWHERE = 0x8;
constexpr uint64_t PATTERN_OPERATORS_ANYWHERE = 0x10;
constexpr uint64_t PATTERN_MISPLACED_OPERATOR_ERROR = 0x20;
constexpr uint64_t PATTERN_DOT_MATCHES_NEWLINE = 0x40;
constexpr uint64_t PATTERN_DOT_REFUSES_NUL = 0x80;
constexpr uint64_t PATTERN_NEGATED_BRACKET_REFUSES_NEWLINE = 0x100;
constexpr uint64_t PATTERN_INTERVALS = 0x200;
constexpr uint64_t PATTERN_LIMITED_OPERATORS = 0x400;
constexpr uint64_t PATTERN_NEWLINE_ALTERNATES = 0x800;
constexpr uint64_t PATTERN_PLAIN_BRACES = 0x1000;
constexpr uint64_t PATTERN_PLAIN_PARENS = 0x2000;
constexpr uint64_t PATTERN_NO_BACKREFS = 0x4000;
constexpr uint64_t PATTERN_PLAIN_BAR = 0x8000;
constexpr uint64_t PATTERN_EMPTY_RANGE_ERROR = 0x10000;
constexpr uint64_t PATTERN_STRAY_CLOSE_PAREN_LITERAL = 0x20000;
constexpr uint64_t PATTERN_FIRST_MATCH = 0x40000;
constexpr uint64_t PATTERN_NO_WORD_OPERATORS = 0x80000;
constexpr uint64_t PATTERN_BAD_INTERVAL_LITERAL = 0x200000;

constexpr uint64_t PATTERN_SYNTAX_POSIX_BASIC = 0x102C6;
constexpr uint64_t PATTERN_SYNTAX_POSIX_EXTENDED = 0x3B2FC;

/* The largest bound an interval may give; a count of passes fits the
   byte code's signed 16-bit fields.  */
constexpr int PATTERN_DUP_MAX = 32767;

/* Error codes of the compiler; `pattern_error_message` gives their texts.  */
enum
{
  PATTERN_OK = 0,
  PATTERN_NO_MATCH = 1,
  PATTERN_BAD_PATTERN = 2,
  PATTERN_BAD_COLLATION = 3,
  PATTERN_BAD_CLASS = 4,
  PATTERN_TRAILING_BACKSLASH = 5,
  PATTERN_BAD_BACKREF = 6,
  PATTERN_UNMATCHED_BRACKET = 7,
  PATTERN_UNMATCHED_PAREN = 8,
  PATTERN_UNMATCHED_BRACE = 9,
  PATTERN_BAD_INTERVAL = 10,
  PATTERN_BAD_RANGE = 11,
  PATTERN_NO_MEMORY = 12,
  PATTERN_BAD_REPEAT = 13,
  PATTERN_PREMATURE_END = 14,
  PATTERN_TOO_BIG = 15,
  PATTERN_UNMATCHED_CLOSE_PAREN = 16
};

/* Compile flags of `pattern_compile`.  */
enum
{
  PATTERN_EXTENDED = 1,
  PATTERN_ICASE = 2,
  PATTERN_NEWLINE = 4,
  PATTERN_NOSUB = 8
};

/* Execute flags of `pattern_execute`.  */
enum
{
  PATTERN_NOTBOL = 1,
  PATTERN_NOTEOL = 2
};

/* Entry 0 is the whole match, entry i the i-th group; -1 marks a group
   that took no part.  */
struct pattern_registers
{
  uint32_t count;
  int32_t *start;
  int32_t *end;
};

struct pattern_match_span
{
  int32_t start;
  int32_t end;
};

/* Compiler.  */
int pattern_translate_to_program (const char *pattern, size_t length,
                                  uint64_t syntax, compiled_pattern *compiled);
int pattern_build_fastmap (compiled_pattern *compiled);
int pattern_add_range (unsigned start, const char **cursor, const char *end,
                       const unsigned char *translate, uint64_t syntax,
                       unsigned char *bitmap);

/* Empty-match analysis of the matcher; CURSOR points at the instruction and
   is moved past what was shown able to match the empty string.  INFO holds
   one info byte per group number.  */
bool pattern_group_matches_empty (const unsigned char **cursor,
                                  const unsigned char *end,
                                  unsigned char *info);
bool pattern_alt_matches_empty (const unsigned char *cursor,
                                const unsigned char *end, unsigned char *info);
bool pattern_op_matches_empty (const unsigned char **cursor,
                               const unsigned char *end, unsigned char *info);

/* Matching and searching: a length or position, -1 for no match, -2 when
   the failure stack is exhausted or the registers or the table of loop
   heads tried cannot be allocated.  */
int pattern_match_core (compiled_pattern *compiled, const char *text1,
                        int size1, const char *text2, int size2, int position,
                        pattern_registers *registers, int stop);
int pattern_match (compiled_pattern *compiled, const char *text, int size,
                   int position, pattern_registers *registers);
int pattern_match_two (compiled_pattern *compiled, const char *text1,
                       int size1, const char *text2, int size2, int position,
                       pattern_registers *registers, int stop);
int pattern_search (compiled_pattern *compiled, const char *text, int size,
                    int start, int range, pattern_registers *registers);
int pattern_search_two (compiled_pattern *compiled, const char *text1,
                        int size1, const char *text2, int size2, int start,
                        int range, pattern_registers *registers, int stop);

/* Syntax-word entries.  */
uint64_t pattern_set_syntax (uint64_t syntax);
const char *pattern_compile_with_syntax (const char *pattern, size_t length,
                                         compiled_pattern *compiled);
int pattern_compile_fastmap (compiled_pattern *compiled);
void pattern_set_registers (compiled_pattern *compiled,
                            pattern_registers *registers, uint32_t count,
                            int32_t *starts, int32_t *ends);

/* POSIX-style entries.  */
int pattern_compile (compiled_pattern *compiled, const char *pattern,
                     int flags);
/* 0 for a match, PATTERN_NO_MATCH, or PATTERN_NO_MEMORY when the failure
   stack ran out, the registers or the table of loop heads tried could not
   be had or the text is longer than INT_MAX.  */
int pattern_execute (const compiled_pattern *compiled, const char *text,
                     size_t nmatch, pattern_match_span *matches, int flags);
size_t pattern_error_message (int code, const compiled_pattern *compiled,
                              char *buffer, size_t size);
void pattern_release (compiled_pattern *compiled);

/* BSD-style entries on one process-wide pattern.  `pattern_execute_static`
   gives 1 for a match, 0 for none and -1 when the text is too long or the
   search ran out of memory.  */
const char *pattern_compile_static (const char *pattern);
int pattern_execute_static (const char *text);

#endif
