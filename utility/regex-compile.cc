/* The regular-expression compiler: one pass over the pattern that emits
   byte code, inserting loop and alternative heads by moving the tail of the
   buffer, and the first-byte map computed from the finished code.  The
   compiler reports failures as codes, so its blocks come from the plain
   allocator rather than the exiting one.  */
#include "utility/regex.h"
#include "utility/regex-internal.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Marks a code position that is not set: no pending exact string, no operand for a repeat, no
// alternative hole to fill, or no group count byte to patch.
constexpr int64_t NONE = -1;
// Cap on the code buffer: reserve doubles the buffer up to this size and fails with
// PATTERN_TOO_BIG once a request cannot fit under it.
constexpr uint64_t BUFFER_LIMIT = 65536;
// Interval bounds are written with pattern_store_number into the same two-byte fields as jump
// offsets, which offset_fits limits to the signed 16-bit range.
static_assert (PATTERN_DUP_MAX <= INT16_MAX,
               "a bound fits the byte code's count fields");

// One entry per byte value, nonzero for the bytes isalnum accepts and for '_'; the fastmap builder
// reads it through pattern_word_table.
unsigned char word_table[256];
bool word_table_ready;

void
build_word_table ()
{
  // The table is filled on the first call only and then reused as it stands.
  if (word_table_ready)
    return;
  for (int c = 0; c <= UCHAR_MAX; c++)
    word_table[c] = isalnum (c) || isdigit (c) || c == '_';
  word_table_ready = true;
}

// The state an open group saves on the compiler's stack and compile_close restores, so
// alternatives and repeat operands inside the group stay inside it.
struct compile_frame
{
  int64_t begalt;
  int64_t fixup_alt;
  // Code position where the group began; after the close it becomes laststart, so a following
  // repeat takes the whole group, its group instructions included.
  int64_t laststart;
  // Position of the inner-count byte of op_group_start, patched at the close; NONE when the group
  // number is too big to get instructions.
  int64_t inner_group;
  // The group's number, searched by group_is_open.
  uint64_t regnum;
};

struct compiler
{
  // Start of the pattern text, used by the context tests to look back.
  const unsigned char *pattern;
  const unsigned char *p;
  const unsigned char *pend;
  uint64_t syntax;
  // The compiled pattern being filled; its buffer may move on any reserve.
  compiled_pattern *out;
  // Byte map applied to pattern characters, or null for none.
  const unsigned char *translate;
  compile_frame *stack;
  // Capacity in frames; stack_used counts the groups open now.
  size_t stack_size;
  size_t stack_used;
  // Where the current alternative's code starts; compile_alternative inserts its failure jump
  // here.
  int64_t begalt;
  // Start of the last operand that a repeat or interval would apply to.
  int64_t laststart;
  // Position of the op_exact instruction that further literal bytes may extend.
  int64_t pending_exact;
  // Position of a three-byte hole after the previous alternative, filled later with an
  // op_alternative_end jump.
  int64_t fixup_alt;
  // How many groups have been opened so far, which is also the number given to the newest one.
  uint64_t regnum;
};

// Advances one byte; the value returned is mapped through translate when one is set, so callers
// compare translated characters.
unsigned char
fetch (compiler &cs)
{
  unsigned char c = *cs.p++;
  return cs.translate ? cs.translate[c] : c;
}

// Reread the buffer through this after any reserve: reserve may realloc it, so a pointer taken
// earlier can dangle.
unsigned char *
code (compiler &cs)
{
  return cs.out->buffer;
}

/* Makes room for N more bytes of code.  */
int
reserve (compiler &cs, uint64_t n)
{
  // Example: allocated 32, used 30, n 5: one pass grows to 64 and the loop exits. A request that
  // still does not fit once allocated has reached BUFFER_LIMIT fails, and a failed realloc leaves
  // the old buffer in place.
  while (cs.out->used + n > cs.out->allocated)
    {
      if (cs.out->allocated >= BUFFER_LIMIT)
        return PATTERN_TOO_BIG;
      uint64_t size = cs.out->allocated ? cs.out->allocated * 2 : 32;
      if (size > BUFFER_LIMIT)
        size = BUFFER_LIMIT;
      void *grown = realloc (cs.out->buffer, size);
      if (!grown)
        return PATTERN_NO_MEMORY;
      cs.out->buffer = (unsigned char *) grown;
      cs.out->allocated = size;
    }
  return PATTERN_OK;
}

int
emit (compiler &cs, unsigned char byte)
{
  if (int err = reserve (cs, 1))
    return err;
  code (cs)[cs.out->used++] = byte;
  return PATTERN_OK;
}

/* A jump offset must fit the signed 16-bit field, or the code would jump
   somewhere else; such a pattern is too big.  */
bool
offset_fits (int64_t offset)
{
  return offset >= INT16_MIN && offset <= INT16_MAX;
}

/* Stores at LOC an instruction OP whose offset field leads to TO.  */
int
store_jump (compiler &cs, unsigned char op, int64_t loc, int64_t to)
{
  // Offsets count from the end of the three-byte instruction, not its start: with LOC 10 and TO 20
  // the field holds 7; with TO 4 it holds -9.
  int64_t offset = to - (loc + 3);
  if (!offset_fits (offset))
    return PATTERN_TOO_BIG;
  code (cs)[loc] = op;
  pattern_store_number (code (cs) + loc + 1, (int) offset);
  return PATTERN_OK;
}

// Writes a five-byte instruction: opcode, offset, then COUNT in the next two-byte field; the
// offset is still measured from LOC + 3, not from the end of the instruction.
int
store_jump2 (compiler &cs, unsigned char op, int64_t loc, int64_t to,
             int count)
{
  if (int err = store_jump (cs, op, loc, to))
    return err;
  pattern_store_number (code (cs) + loc + 3, count);
  return PATTERN_OK;
}

/* Opens a gap of N bytes at LOC; the room was reserved by the caller.  */
void
open_gap (compiler &cs, int64_t loc, int n)
{
  // Every stored position at or after LOC becomes N larger, which is why callers give targets
  // beyond LOC in post-insertion terms.
  unsigned char *b = code (cs);
  memmove (b + loc + n, b + loc, cs.out->used - loc);
  cs.out->used += n;
}

int
insert_jump (compiler &cs, unsigned char op, int64_t loc, int64_t to)
{
  // Reserve comes first because it may move the buffer that open_gap writes into. TO is given in
  // the coordinates after the insertion: close_repeat passes used + 3 to reach the new end.
  if (int err = reserve (cs, 3))
    return err;
  if (!offset_fits (to - loc - 3))
    return PATTERN_TOO_BIG;
  open_gap (cs, loc, 3);
  code (cs)[loc] = op;
  pattern_store_number (code (cs) + loc + 1, (int) (to - loc - 3));
  return PATTERN_OK;
}

/* Inserts a 5-byte instruction whose first field is already an offset.  */
int
insert_op2 (compiler &cs, unsigned char op, int64_t loc, int64_t offset,
            int count)
{
  // The caller computes OFFSET already in post-insertion terms, as compile_counted does.
  if (int err = reserve (cs, 5))
    return err;
  if (!offset_fits (offset))
    return PATTERN_TOO_BIG;
  open_gap (cs, loc, 5);
  code (cs)[loc] = op;
  pattern_store_number (code (cs) + loc + 1, (int) offset);
  pattern_store_number (code (cs) + loc + 3, count);
  return PATTERN_OK;
}

bool
group_is_open (const compiler &cs, uint64_t group)
{
  // A linear scan of the open frames; compile_backref uses it to treat a reference to a group that
  // has not closed yet as a literal digit.
  for (size_t i = 0; i < cs.stack_used; i++)
    if (cs.stack[i].regnum == group)
      return true;
  return false;
}

/* '^' right after an open group or an alternation operator.  */
bool
at_line_start_context (const compiler &cs)
{
  // The cursor is past the '^', so two back is the character before it. In the escaped syntaxes
  // the opener must itself follow a backslash, as in "\(^a\)".
  const unsigned char *prev = cs.p - 2;
  if (prev < cs.pattern)
    return false;
  bool escaped = prev > cs.pattern && prev[-1] == '\\';
  return (*prev == '(' && ((cs.syntax & PATTERN_PLAIN_PARENS) || escaped))
         || (*prev == '|' && ((cs.syntax & PATTERN_PLAIN_BAR) || escaped));
}

/* '$' right before a close group or an alternation operator.  */
bool
at_line_end_context (const compiler &cs)
{
  // compile_one calls this only when '$' is not last, so the byte at the cursor exists; the byte
  // after it is read only once the bounds check passes.
  const unsigned char *next = cs.p;
  bool escaped = *next == '\\';
  bool second = next + 1 < cs.pend;
  return ((cs.syntax & PATTERN_PLAIN_PARENS)
              ? *next == ')'
              : escaped && second && next[1] == ')')
         || ((cs.syntax & PATTERN_PLAIN_BAR)
                 ? *next == '|'
                 : escaped && second && next[1] == '|');
}

/* Whether the pattern at the cursor starts something that takes the
   previous character as its operand.  */
bool
operator_follows (const compiler &cs)
{
  // compile_literal uses this to end an exact string before its last character, so in "ab*" the
  // star applies to 'b' alone. The escaped syntax needs "\+" or "\?"; braces count only with
  // intervals enabled, plain or escaped by syntax.
  const unsigned char *q = cs.p;
  if (q == cs.pend)
    return false;
  bool second = q + 1 < cs.pend;
  if (*q == '*' || *q == '^')
    return true;
  if (!(cs.syntax & PATTERN_LIMITED_OPERATORS))
    {
      if (cs.syntax & PATTERN_ESCAPED_PLUS_QUESTION)
        {
          if (*q == '\\' && second && (q[1] == '+' || q[1] == '?'))
            return true;
        }
      else if (*q == '+' || *q == '?')
        return true;
    }
  if (cs.syntax & PATTERN_INTERVALS)
    {
      if (cs.syntax & PATTERN_PLAIN_BRACES)
        return *q == '{';
      return *q == '\\' && second && q[1] == '{';
    }
  return false;
}

int
compile_literal (compiler &cs, unsigned char c)
{
  // A new op_exact starts when none is pending, when other code followed the pending one so its
  // end is no longer the buffer end, when its one-byte count is full at 255, or before an
  // operator. Otherwise the byte extends it: "abc" becomes op_exact 3 'a' 'b' 'c', five bytes.
  // laststart moves only when a new instruction starts.
  unsigned char *b = code (cs);
  if (cs.pending_exact == NONE
      || cs.pending_exact + 2 + b[cs.pending_exact + 1]
             != (int64_t) cs.out->used
      || b[cs.pending_exact + 1] == 255 || operator_follows (cs))
    {
      if (int err = reserve (cs, 2))
        return err;
      cs.laststart = cs.out->used;
      cs.pending_exact = cs.out->used;
      code (cs)[cs.out->used++] = op_exact;
      code (cs)[cs.out->used++] = 0;
    }
  if (int err = emit (cs, c))
    return err;
  // Bumps the count byte; code(cs) is reread here because emit may have moved the buffer.
  code (cs)[cs.pending_exact + 1]++;
  return PATTERN_OK;
}

/* The result of an operator that turned out to be a literal.  */
constexpr int LITERAL = -1;

int close_repeat (compiler &cs, int64_t laststart, bool zero_ok,
                  bool many_ok, bool keep_position);

int
compile_repeat (compiler &cs, unsigned char c)
{
  uint64_t syntax = cs.syntax;
  bool escaped_ops = syntax & PATTERN_ESCAPED_PLUS_QUESTION;
  bool limited = syntax & PATTERN_LIMITED_OPERATORS;
  // laststart is NONE at the pattern start or right after an open group or '|'. By syntax this is
  // an error, a literal, or, with operators allowed anywhere, the operators are read and dropped
  // with no code emitted.
  if (cs.laststart == NONE)
    {
      if (syntax & PATTERN_MISPLACED_OPERATOR_ERROR)
        return PATTERN_BAD_REPEAT;
      if (!(syntax & PATTERN_OPERATORS_ANYWHERE))
        return LITERAL;
    }
  bool zero_ok = false, many_ok = false;
  for (;;)
    {
      zero_ok |= c != '+';
      many_ok |= c != '?';
      if (cs.p == cs.pend)
        break;
      // save lets a byte that is not an operator be put back; for a backslash not followed by '+'
      // or '?' both bytes are put back.
      const unsigned char *save = cs.p;
      c = fetch (cs);
      if (c == '*' || (!escaped_ops && !limited && (c == '+' || c == '?')))
        continue;
      if (escaped_ops && c == '\\')
        {
          if (cs.p == cs.pend)
            return PATTERN_TRAILING_BACKSLASH;
          unsigned char c1 = fetch (cs);
          if (!limited && (c1 == '+' || c1 == '?'))
            {
              c = c1;
              continue;
            }
        }
      cs.p = save;
      break;
    }
  if (cs.laststart == NONE)
    return PATTERN_OK;

  // keep_position needs many and zero both allowed, an operand that is a single op_any, '*' as the
  // last operator read, and a newline, after translation, as the next pattern byte.
  int64_t laststart = cs.laststart;
  /* ".*" before a newline that '.' cannot match needs only one failure
     point: whatever the loop ate can never be followed by that newline, so
     backing up inside it is useless.  */
  bool keep_position
      = many_ok && zero_ok && code (cs)[laststart] == op_any
        && cs.p - 2 >= cs.pattern && cs.p[-1] == '*' && cs.p < cs.pend
        && (cs.translate ? cs.translate[*cs.p] : *cs.p) == '\n'
        && !(syntax & PATTERN_DOT_MATCHES_NEWLINE);
  return close_repeat (cs, laststart, zero_ok, many_ok, keep_position);
}

/* Makes the code from LASTSTART to the end the operand of a repetition:
   ZERO_OK lets it match no time, MANY_OK more than once; KEEP_POSITION
   keeps a single failure point for the whole loop.  */
int
close_repeat (compiler &cs, int64_t laststart, bool zero_ok, bool many_ok,
              bool keep_position)
{
  // The back jump is appended before the head is inserted at laststart, so its target is given
  // three bytes early: laststart - 3 becomes, once the insertion shifts both, the new
  // op_on_failure_jump head. With keep_position an op_jump to laststart instead lands on the body
  // just past the head, so the head runs only once.
  if (many_ok)
    {
      if (int err = reserve (cs, 3))
        return err;
      int64_t b = cs.out->used;
      if (int err = keep_position
                        ? store_jump (cs, op_jump, b, laststart)
                        : store_jump (cs, op_maybe_pop_jump, b, laststart - 3))
        return err;
      cs.out->used += 3;
    }
  // The head's failure target used + 3 is the new end of the code after the insertion, just past
  // the loop.
  if (int err = insert_jump (cs,
                             keep_position ? op_on_failure_keep_position_jump
                                           : op_on_failure_jump,
                             laststart, cs.out->used + 3))
    return err;
  // Code after the loop must start a fresh exact string rather than extend one inside the loop.
  cs.pending_exact = NONE;
  // For '+' a dummy failure jump before the head targets laststart + 6, the body, skipping the
  // head on entry. "a+" ends as op_dummy_failure_jump, op_on_failure_jump, op_exact 1 'a',
  // op_maybe_pop_jump, twelve bytes; "a?" is only the head and the body.
  if (!zero_ok)
    if (int err
        = insert_jump (cs, op_dummy_failure_jump, laststart, laststart + 6))
      return err;
  return PATTERN_OK;
}

/* Reads an unsigned number; -1 when no digit is there.  */
int
read_bound (compiler &cs)
{
  // Digits keep being read but stop accumulating once the value exceeds PATTERN_DUP_MAX, so the
  // result stays above the limit without overflowing an int and the caller rejects it.
  int value = -1;
  while (cs.p != cs.pend && *cs.p >= '0' && *cs.p <= '9')
    {
      int digit = fetch (cs) - '0';
      if (value < 0)
        value = 0;
      if (value <= PATTERN_DUP_MAX)
        value = value * 10 + digit;
    }
  return value;
}

int compile_open_interval (compiler &cs, int64_t laststart, int lower);
int compile_counted (compiler &cs, int64_t laststart, int lower, int upper);

/* The cursor is just past the '{'.  */
int
compile_interval (compiler &cs)
{
  // after_brace is kept so an interval read as literal text can be reread from just after the
  // brace.
  uint64_t syntax = cs.syntax;
  const unsigned char *after_brace = cs.p;
  int lower = read_bound (cs);
  int upper;
  bool comma = false;
  bool closed = false;
  // "{n}" gives upper = lower; in "{n,}" upper comes back negative, no_upper is set and upper
  // becomes PATTERN_DUP_MAX; "{,n}" leaves lower at -1, which is invalid.
  if (cs.p != cs.pend && *cs.p == ',')
    {
      cs.p++;
      comma = true;
      upper = read_bound (cs);
    }
  else
    upper = lower;
  bool no_upper = comma && upper < 0;
  if (no_upper)
    upper = PATTERN_DUP_MAX;
  // The closer must be '}' with plain braces and "\}" otherwise; any other byte, or the end,
  // leaves closed false.
  if (cs.p != cs.pend)
    {
      unsigned char c = *cs.p++;
      if (!(syntax & PATTERN_PLAIN_BRACES))
        {
          bool backslash = c == '\\';
          c = 0;
          if (backslash && cs.p != cs.pend)
            c = *cs.p++;
        }
      closed = c == '}';
    }
  bool invalid = lower < 0 || lower > upper
                 || (no_upper && lower > PATTERN_DUP_MAX) || !closed;
  // Examples: "{3,2}" has lower above upper, "{2" is unclosed. With BAD_INTERVAL_LITERAL the brace
  // becomes a literal and the digits and comma after it are compiled as ordinary characters;
  // otherwise reaching the end gives PATTERN_UNMATCHED_BRACE and anything else
  // PATTERN_BAD_INTERVAL.
  if (invalid)
    {
      if (syntax & PATTERN_BAD_INTERVAL_LITERAL)
        {
          cs.p = after_brace;
          return LITERAL;
        }
      return cs.p == cs.pend ? PATTERN_UNMATCHED_BRACE : PATTERN_BAD_INTERVAL;
    }
  // With no operand and operators allowed anywhere, laststart becomes the current end, so the
  // interval applies to an empty operand.
  if (cs.laststart == NONE)
    {
      if ((syntax & PATTERN_MISPLACED_OPERATOR_ERROR)
          && !(syntax & PATTERN_BAD_INTERVAL_LITERAL))
        return PATTERN_BAD_REPEAT;
      if (!(syntax & PATTERN_OPERATORS_ANYWHERE))
        {
          cs.p = after_brace;
          return LITERAL;
        }
      cs.laststart = cs.out->used;
    }
  // A closed bound such as "{n}" or "{m,n}" that read_bound left above PATTERN_DUP_MAX is refused
  // here.
  if (lower > PATTERN_DUP_MAX || upper > PATTERN_DUP_MAX)
    return PATTERN_BAD_INTERVAL;

  int64_t laststart = cs.laststart;
  cs.pending_exact = NONE;
  // "{0}" or "{0,0}" inserts a jump that skips the operand: with op_exact 1 'a' at 0..2, the jump
  // at 0 targets 6, the new end.
  if (upper == 0)
    return insert_jump (cs, op_jump, laststart, cs.out->used + 3);
  if (no_upper)
    return compile_open_interval (cs, laststart, lower);
  return compile_counted (cs, laststart, lower, upper);
}

/* X{LOWER,} is compiled as X{LOWER}X*: a star loop stops on an iteration
   that matches empty, where counting up to the bound would keep a failure
   point for each of thousands of empty iterations.  */
int
compile_open_interval (compiler &cs, int64_t laststart, int lower)
{
  // lower 0 is the star and lower 1 the plus, both built by close_repeat directly.
  if (lower <= 1)
    return close_repeat (cs, laststart, lower == 0, true, false);
  // The operand is copied before compile_counted inserts instructions ahead of it, then appended
  // after the counted part and made a star loop: "a{3,}" becomes "a{3}a*".
  uint64_t length = cs.out->used - laststart;
  unsigned char *operand = (unsigned char *) malloc (length);
  if (!operand)
    return PATTERN_NO_MEMORY;
  memcpy (operand, code (cs) + laststart, length);
  int err = compile_counted (cs, laststart, lower, lower);
  if (!err)
    err = reserve (cs, length);
  if (!err)
    {
      int64_t loop = cs.out->used;
      memcpy (code (cs) + loop, operand, length);
      cs.out->used += length;
      err = close_repeat (cs, loop, true, true, false);
    }
  free (operand);
  return err;
}

/* X{LOWER,UPPER} with UPPER at least 1.  */
int
compile_counted (compiler &cs, int64_t laststart, int lower, int upper)
{
  // Traced for "a{2,3}" with op_exact 'a' at 0..2: set_count at 0 with offset 18, set_count at 5
  // with offset 5, repeat_at_least at 10 with count 2 and an exit to 23, the exact at 15, and
  // repeat_jump at 18 with count 2 back to 10. Each set_count's offset lands on a count field, at
  // 21 and at 13.
  int64_t b = cs.out->used;
  // The exit offset is fixed before either insertion, so it counts this five-byte instruction and,
  // when upper > 1, the five-byte repeat_jump appended later.
  if (int err = insert_op2 (cs, op_repeat_at_least, laststart,
                            b + 5 + (upper > 1) * 5 - laststart - 3, lower))
    return err;
  // Offset 5 from its end at loc + 3 lands on the count field of the repeat_at_least just moved
  // behind it.
  if (int err = insert_op2 (cs, op_set_count, laststart, 5, lower))
    return err;
  if (upper > 1)
    {
      // The appended repeat_jump targets laststart + 5, the repeat_at_least, and carries upper -
      // 1.
      if (int err = reserve (cs, 5))
        return err;
      b = cs.out->used;
      if (int err
          = store_jump2 (cs, op_repeat_jump, b, laststart + 5, upper - 1))
        return err;
      cs.out->used += 5;
      b = cs.out->used;
      // The offset b - laststart is measured before this insertion; after the five-byte shift it
      // lands at b + 3, the repeat_jump's count field.
      if (int err = insert_op2 (cs, op_set_count, laststart, b - laststart,
                                upper - 1))
        return err;
    }
  return PATTERN_OK;
}

int
compile_open (compiler &cs)
{
  // The stack doubles when full, starting from the 32 frames pattern_translate_to_program
  // allocates.
  if (cs.stack_used == cs.stack_size)
    {
      size_t size = cs.stack_size * 2;
      void *grown = realloc (cs.stack, size * sizeof *cs.stack);
      if (!grown)
        return PATTERN_NO_MEMORY;
      cs.stack = (compile_frame *) grown;
      cs.stack_size = size;
    }
  // Every open group is counted, whether or not it gets instructions.
  cs.out->group_count++;
  cs.regnum++;
  compile_frame &top = cs.stack[cs.stack_used++];
  top.begalt = cs.begalt;
  top.fixup_alt = cs.fixup_alt;
  top.laststart = cs.out->used;
  top.regnum = cs.regnum;
  top.inner_group = NONE;
  // Groups numbered above PATTERN_MAX_GROUP_CODE emit no code, since the number is stored in one
  // byte. op_group_start carries the number and an inner-group count left at 0 for compile_close
  // to patch.
  if (cs.regnum <= PATTERN_MAX_GROUP_CODE)
    {
      if (int err = reserve (cs, 3))
        return err;
      top.inner_group = cs.out->used + 2;
      code (cs)[cs.out->used++] = op_group_start;
      code (cs)[cs.out->used++] = (unsigned char) cs.regnum;
      code (cs)[cs.out->used++] = 0;
    }
  // Inside the new group there is no operand or pending hole yet, and the first alternative starts
  // after op_group_start, so an operator right after the open finds laststart NONE.
  cs.fixup_alt = NONE;
  cs.laststart = NONE;
  cs.begalt = cs.out->used;
  cs.pending_exact = NONE;
  return PATTERN_OK;
}

int
compile_close (compiler &cs)
{
  // A close with no open group is a literal or an error, by syntax.
  if (cs.stack_used == 0)
    {
      if (cs.syntax & PATTERN_STRAY_CLOSE_PAREN_LITERAL)
        return LITERAL;
      return PATTERN_UNMATCHED_CLOSE_PAREN;
    }
  // The group's last alternative exits at an op_push_dummy_failure; its hole is filled with a jump
  // to that byte, at used - 1.
  if (cs.fixup_alt != NONE)
    {
      if (int err = emit (cs, op_push_dummy_failure))
        return err;
      if (int err = store_jump (cs, op_alternative_end, cs.fixup_alt,
                                cs.out->used - 1))
        return err;
    }
  compile_frame &top = cs.stack[--cs.stack_used];
  cs.begalt = top.begalt;
  cs.fixup_alt = top.fixup_alt;
  // laststart becomes the group's start, so "(ab)*" repeats the whole group, op_group_start and
  // op_group_end included.
  cs.laststart = top.laststart;
  cs.pending_exact = NONE;
  uint64_t group = top.regnum;
  if (group <= PATTERN_MAX_GROUP_CODE)
    {
      /* Only groups that have instructions count as nested: the matcher
         saves and restores groups by these numbers.  */
      uint64_t last = cs.regnum < PATTERN_MAX_GROUP_CODE
                          ? cs.regnum
                          : PATTERN_MAX_GROUP_CODE;
      // Example "((a)(b))": group 1 closes with regnum 3, so its inner count is 2, written both
      // into op_group_start and into the op_group_end appended below.
      unsigned char inner = (unsigned char) (last - group);
      code (cs)[top.inner_group] = inner;
      if (int err = reserve (cs, 3))
        return err;
      code (cs)[cs.out->used++] = op_group_end;
      code (cs)[cs.out->used++] = (unsigned char) group;
      code (cs)[cs.out->used++] = inner;
    }
  return PATTERN_OK;
}

int
compile_alternative (compiler &cs)
{
  // With limited operators the bar is a literal.
  if (cs.syntax & PATTERN_LIMITED_OPERATORS)
    return LITERAL;
  // The failure jump inserted before the current alternative targets past that alternative and the
  // hole reserved below, i.e. the next alternative. "a|b|c" gives a jump at 0 to 9, 'a' at 3, a
  // hole at 6, a jump at 9 to 18, 'b' at 12, a hole at 15, 'c' at 18; hole 6 jumps to 15 and hole
  // 15 to 21, so exits chain to the end.
  if (int err = insert_jump (cs, op_on_failure_jump, cs.begalt,
                             cs.out->used + 6))
    return err;
  cs.pending_exact = NONE;
  // The previous hole lies before begalt, so the insertion did not move it; it now jumps to where
  // the new hole is about to go.
  if (cs.fixup_alt != NONE)
    if (int err = store_jump (cs, op_alternative_end, cs.fixup_alt,
                              cs.out->used))
      return err;
  if (int err = reserve (cs, 3))
    return err;
  // The hole stays unwritten until the next alternative, the group's close or the pattern's end
  // fills it.
  cs.fixup_alt = cs.out->used;
  cs.out->used += 3;
  cs.laststart = NONE;
  cs.begalt = cs.out->used;
  return PATTERN_OK;
}

void
set_bit (unsigned char *bitmap, unsigned c)
{
  // Bits go low-order first within each byte: 'A', 65, is bit 1 of byte 8.
  bitmap[c / 8] |= (unsigned char) (1 << (c % 8));
}

// A bracket class name and the ctype test that selects its bytes.
struct class_name
{
  const char *name;
  int (*test) (int);
};

const class_name class_names[] = {
  { "alnum", isalnum }, { "alpha", isalpha }, { "blank", isblank },
  { "cntrl", iscntrl }, { "digit", isdigit }, { "graph", isgraph },
  { "lower", islower }, { "print", isprint }, { "punct", ispunct },
  { "space", isspace }, { "upper", isupper }, { "xdigit", isxdigit },
};

/* Finds the two-character closing pair DELIM ']' at or after FROM.  */
const unsigned char *
find_close (const compiler &cs, const unsigned char *from, unsigned char delim)
{
  // Returns the first DELIM followed by ']' before pend, or nullptr when the pair never occurs.
  for (const unsigned char *q = from; q + 1 < cs.pend; q++)
    if (q[0] == delim && q[1] == ']')
      return q;
  return nullptr;
}

int
add_class (compiler &cs, const unsigned char *name, size_t length,
           unsigned char *bitmap)
{
  // Names longer than six bytes, the length of the longest entry, are refused before copying, so
  // the name and its terminator fit in text.
  char text[8];
  if (length > 6)
    return PATTERN_BAD_CLASS;
  // The name goes through translate before the lookup.
  for (size_t i = 0; i < length; i++)
    text[i] = (char) (cs.translate ? cs.translate[name[i]] : name[i]);
  text[length] = 0;
  for (const class_name &entry : class_names)
    if (strcmp (entry.name, text) == 0)
      {
        // With a translate table, lower and upper each select every letter of either case.
        bool either_case = cs.translate && (entry.test == islower
                                            || entry.test == isupper);
        for (int c = 0; c <= UCHAR_MAX; c++)
          if (either_case ? (islower (c) || isupper (c)) : entry.test (c))
            set_bit (bitmap, (unsigned) c);
        return PATTERN_OK;
      }
  return PATTERN_BAD_CLASS;
}

int
compile_bracket (compiler &cs)
{
  if (cs.p == cs.pend)
    return PATTERN_UNMATCHED_BRACKET;
  // 34 bytes: the opcode, a length byte and a 32-byte bitmap with one bit per byte value; the
  // bitmap is trimmed at the end.
  if (int err = reserve (cs, 34))
    return err;
  cs.laststart = cs.out->used;
  cs.pending_exact = NONE;
  bool negate = *cs.p == '^';
  if (negate)
    cs.p++;
  const unsigned char *list_start = cs.p;
  int64_t at = cs.out->used;
  unsigned char *b = code (cs);
  b[at] = negate ? op_not_set : op_set;
  b[at + 1] = 32;
  memset (b + at + 2, 0, 32);
  cs.out->used += 34;
  unsigned char *bitmap = b + at + 2;
  // Setting '\n' in a negated list keeps newline out of what the set accepts.
  if (negate && (cs.syntax & PATTERN_NEGATED_BRACKET_REFUSES_NEWLINE))
    set_bit (bitmap, '\n');

  // had_class marks that the last element was a class or an equivalence class, which cannot start
  // a range; range_start holds the last single character as the start for a following '-'.
  bool had_class = false;
  unsigned range_start = 255;
  for (;;)
    {
      if (cs.p == cs.pend)
        return PATTERN_UNMATCHED_BRACKET;
      const unsigned char *here = cs.p;
      unsigned char c = fetch (cs);
      bool more = cs.p != cs.pend;
      // With backslashes allowed in lists, the next byte is taken as a member, even ']' or '-'.
      if ((cs.syntax & PATTERN_BACKSLASH_IN_BRACKETS) && c == '\\')
        {
          if (!more)
            return PATTERN_TRAILING_BACKSLASH;
          unsigned char c1 = fetch (cs);
          set_bit (bitmap, c1);
          range_start = c1;
          had_class = false;
          continue;
        }
      // A ']' first in the list, after any '^', is a member: "[]a]" holds ']' and 'a'.
      if (c == ']' && here != list_start)
        break;
      // A '-' not first and not just before ']' makes a range from range_start, as after "[.x.]"
      // or an escaped character; after a class it is an error. A leading or trailing '-' is a
      // member.
      if (c == '-' && here != list_start && !(more && *cs.p == ']'))
        {
          if (had_class)
            return PATTERN_BAD_RANGE;
          const char *cursor = (const char *) cs.p;
          int err = pattern_add_range (range_start, &cursor,
                                       (const char *) cs.pend, cs.translate,
                                       cs.syntax, bitmap);
          cs.p = (const unsigned char *) cursor;
          if (err)
            return err;
          range_start = 255;
          continue;
        }
      // A character followed by '-' and then not ']' starts a range at once, as in "a-z";
      // pattern_add_range reads the end character and advances the cursor past it.
      if (more && *cs.p == '-' && !(cs.p + 1 < cs.pend && cs.p[1] == ']'))
        {
          const char *cursor = (const char *) cs.p + 1;
          int err = pattern_add_range (c, &cursor, (const char *) cs.pend,
                                       cs.translate, cs.syntax, bitmap);
          cs.p = (const unsigned char *) cursor;
          if (err)
            return err;
          range_start = 255;
          had_class = false;
          continue;
        }
      // "[:" with no ":]" after it leaves '[' and ':' as members and the rest is read as list
      // text.
      if (c == '[' && more && *cs.p == ':'
          && (cs.syntax & PATTERN_CHAR_CLASSES))
        {
          const unsigned char *close = find_close (cs, cs.p + 1, ':');
          if (!close)
            {
              set_bit (bitmap, '[');
              set_bit (bitmap, ':');
              cs.p++;
              range_start = ':';
              had_class = false;
              continue;
            }
          if (int err = add_class (cs, cs.p + 1, close - cs.p - 1, bitmap))
            return err;
          cs.p = close + 2;
          had_class = true;
          continue;
        }
      // "[=x=]" and "[.x.]" take exactly one character; a collating element may start a range, an
      // equivalence class may not.
      if (c == '[' && more && (*cs.p == '=' || *cs.p == '.'))
        {
          unsigned char delim = *cs.p;
          const unsigned char *close = find_close (cs, cs.p + 1, delim);
          if (!close)
            {
              set_bit (bitmap, '[');
              set_bit (bitmap, delim);
              cs.p++;
              range_start = delim;
              had_class = false;
              continue;
            }
          if (close - cs.p - 1 != 1)
            return PATTERN_BAD_COLLATION;
          unsigned char x = cs.p[1];
          if (cs.translate)
            x = cs.translate[x];
          set_bit (bitmap, x);
          cs.p = close + 2;
          had_class = delim == '=';
          if (delim == '.')
            range_start = x;
          continue;
        }
      set_bit (bitmap, c);
      range_start = c;
      had_class = false;
    }
  // Trailing zero bytes of the bitmap are dropped and the length byte set to what remains: for
  // "[abc]", 'c' is 99 in byte 12, so the length is 13 and the instruction 15 bytes.
  // pattern_build_fastmap treats bits past the length as clear.
  b = code (cs);
  while (b[at + 1] > 0 && b[at + 1 + b[at + 1]] == 0)
    b[at + 1]--;
  cs.out->used = at + 2 + b[at + 1];
  return PATTERN_OK;
}

int
compile_backref (compiler &cs, unsigned char digit)
{
  // Only one digit is read, so "\12" is a reference to group 1 then a literal '2'. A group not
  // opened yet is an error; one still open, as in "\(a\1\)", makes the digit literal.
  uint64_t group = digit - '0';
  if (group > cs.regnum)
    return PATTERN_BAD_BACKREF;
  if (group_is_open (cs, group))
    return LITERAL;
  if (int err = reserve (cs, 2))
    return err;
  // A backreference is an operand that a repeat can follow.
  cs.laststart = cs.out->used;
  code (cs)[cs.out->used++] = op_backref;
  code (cs)[cs.out->used++] = (unsigned char) group;
  return PATTERN_OK;
}

/* A word operator after a backslash, or 0 when C is none.  */
unsigned char
word_operator (unsigned char c)
{
  switch (c)
    {
    case 'w':
      return op_word_char;
    case 'W':
      return op_not_word_char;
    case '<':
      return op_word_start;
    case '>':
      return op_word_end;
    case 'b':
      return op_word_boundary;
    case 'B':
      return op_not_word_boundary;
    case '`':
      return op_text_start;
    case '\'':
      return op_text_end;
    default:
      return 0;
    }
}

/* The escape after a backslash.  The escaped character is read as written,
   so that a translate table cannot turn one operator into another.  */
int
compile_escape (compiler &cs, unsigned char *literal)
{
  uint64_t syntax = cs.syntax;
  if (cs.p == cs.pend)
    return PATTERN_TRAILING_BACKSLASH;
  // The switch sees the byte as written while *literal gets the translated one, used when the
  // escape turns out literal.
  unsigned char c = *cs.p++;
  *literal = cs.translate ? cs.translate[c] : c;
  switch (c)
    {
    case '(':
      return (syntax & PATTERN_PLAIN_PARENS) ? LITERAL : compile_open (cs);
    case ')':
      return (syntax & PATTERN_PLAIN_PARENS) ? LITERAL : compile_close (cs);
    case '|':
      return (syntax & PATTERN_PLAIN_BAR) ? LITERAL : compile_alternative (cs);
    case '{':
      if (!(syntax & PATTERN_INTERVALS) || (syntax & PATTERN_PLAIN_BRACES))
        return LITERAL;
      return compile_interval (cs);
    case '+':
    case '?':
      if (!(syntax & PATTERN_ESCAPED_PLUS_QUESTION)
          || (syntax & PATTERN_LIMITED_OPERATORS))
        return LITERAL;
      return compile_repeat (cs, c);
    default:
      break;
    }
  if (c >= '1' && c <= '9' && !(syntax & PATTERN_NO_BACKREFS))
    return compile_backref (cs, c);
  unsigned char op = word_operator (c);
  if (op && !(syntax & PATTERN_NO_WORD_OPERATORS))
    {
      // Only \w and \W become operands for a following repeat; the other word operators leave
      // laststart as it was.
      if (op == op_word_char || op == op_not_word_char)
        cs.laststart = cs.out->used;
      return emit (cs, op);
    }
  return LITERAL;
}

int
compile_one (compiler &cs)
{
  uint64_t syntax = cs.syntax;
  unsigned char c = fetch (cs);
  int result = LITERAL;
  switch (c)
    {
    case '^':
      // '^' is an anchor first in the pattern, since the cursor is just past it, anywhere if the
      // syntax allows, or after an open group or alternation; otherwise it is a literal caret.
      if (cs.p == cs.pattern + 1 || (syntax & PATTERN_ANCHORS_ANYWHERE)
          || at_line_start_context (cs))
        result = emit (cs, op_line_start);
      break;
    case '$':
      if (cs.p == cs.pend || (syntax & PATTERN_ANCHORS_ANYWHERE)
          || at_line_end_context (cs))
        result = emit (cs, op_line_end);
      break;
    case '+':
    case '?':
      // Plain '+' and '?' are operators only when the syntax uses neither the escaped forms nor
      // limited operators.
      if (!(syntax & PATTERN_ESCAPED_PLUS_QUESTION)
          && !(syntax & PATTERN_LIMITED_OPERATORS))
        result = compile_repeat (cs, c);
      break;
    case '*':
      result = compile_repeat (cs, c);
      break;
    case '.':
      cs.laststart = cs.out->used;
      result = emit (cs, op_any);
      break;
    case '[':
      result = compile_bracket (cs);
      break;
    case '(':
      if (syntax & PATTERN_PLAIN_PARENS)
        result = compile_open (cs);
      break;
    case ')':
      if (syntax & PATTERN_PLAIN_PARENS)
        result = compile_close (cs);
      break;
    case '\n':
      if (syntax & PATTERN_NEWLINE_ALTERNATES)
        result = compile_alternative (cs);
      break;
    case '|':
      if (syntax & PATTERN_PLAIN_BAR)
        result = compile_alternative (cs);
      break;
    case '{':
      if ((syntax & PATTERN_INTERVALS) && (syntax & PATTERN_PLAIN_BRACES))
        result = compile_interval (cs);
      break;
    case '\\':
      // c is passed so a literal escape compiles the escaped character rather than the backslash.
      result = compile_escape (cs, &c);
      break;
    default:
      break;
    }
  // Any branch that returns LITERAL, or none that ran, compiles c as a plain character.
  if (result == LITERAL)
    return compile_literal (cs, c);
  return result;
}

int
compile_all (compiler &cs)
{
  // Each step consumes at least one pattern byte, so the loop ends at pend or at the first error
  // code.
  while (cs.p != cs.pend)
    if (int err = compile_one (cs))
      return err;
  // The last top-level alternative's hole jumps to the end of the code.
  if (cs.fixup_alt != NONE)
    if (int err = store_jump (cs, op_alternative_end, cs.fixup_alt,
                              cs.out->used))
      return err;
  // A group still open at the end is an error, checked after the hole is filled.
  if (cs.stack_used != 0)
    return PATTERN_UNMATCHED_PAREN;
  if (cs.syntax & PATTERN_FIRST_MATCH)
    return emit (cs, op_succeed);
  return PATTERN_OK;
}

} // namespace

const unsigned char *
pattern_word_table ()
{
  build_word_table ();
  return word_table;
}

int
pattern_add_range (unsigned start, const char **cursor, const char *end,
                   const unsigned char *translate, uint64_t syntax,
                   unsigned char *bitmap)
{
  // The cursor points at the range's end character, which is consumed; nothing left there is an
  // error.
  if (*cursor == end)
    return PATTERN_BAD_RANGE;
  unsigned c2 = (unsigned char) **cursor;
  (*cursor)++;
  // Both ends go through translate, then each byte between is translated again as its bit is set.
  // "a-c" sets 'a', 'b' and 'c'; a reversed range such as "z-a" sets nothing and is an error only
  // under PATTERN_EMPTY_RANGE_ERROR.
  unsigned c1 = start & 0xff;
  if (translate)
    {
      c1 = translate[c1];
      c2 = translate[c2];
    }
  if (c2 < c1)
    return (syntax & PATTERN_EMPTY_RANGE_ERROR) ? PATTERN_BAD_RANGE
                                                 : PATTERN_OK;
  for (unsigned c = c1; c <= c2; c++)
    set_bit (bitmap, translate ? translate[c] : c);
  return PATTERN_OK;
}

int
pattern_translate_to_program (const char *pattern, size_t length,
                              uint64_t syntax, compiled_pattern *compiled)
{
  // Value-initialised so every field starts defined before the settings below.
  compiler cs{};
  cs.pattern = (const unsigned char *) pattern;
  cs.p = cs.pattern;
  cs.pend = cs.pattern + length;
  cs.syntax = syntax;
  cs.out = compiled;
  cs.translate = compiled->translate;
  cs.stack_size = 32;
  cs.stack = (compile_frame *) malloc (cs.stack_size * sizeof *cs.stack);
  if (!cs.stack)
    return PATTERN_NO_MEMORY;
  cs.begalt = 0;
  cs.laststart = NONE;
  cs.pending_exact = NONE;
  cs.fixup_alt = NONE;
  build_word_table ();

  compiled->syntax = syntax;
  compiled->used = 0;
  compiled->group_count = 0;
  // Flags about a previous fastmap and match position are cleared; the other flags are kept.
  compiled->flags &= (uint8_t) ~(PATTERN_FLAG_FASTMAP_ACCURATE
                                 | PATTERN_FLAG_NOT_BOL | PATTERN_FLAG_NOT_EOL);
  int err = PATTERN_OK;
  // A buffer already present is reused from its start; with none, reserve grows from zero to 32
  // bytes.
  if (!compiled->buffer)
    {
      compiled->allocated = 0;
      err = reserve (cs, 32);
    }
  if (!err)
    err = compile_all (cs);
  // The group stack is freed on every path after its allocation; on an error the buffer keeps
  // whatever code was emitted.
  free (cs.stack);
  return err;
}

int
pattern_build_fastmap (compiled_pattern *compiled)
{
  uint32_t pending[PATTERN_STACK_MAX];
  // room is the logical capacity of pending, doubled each time avail reaches it; once it already
  // exceeds PATTERN_STACK_LIMIT the build gives up with -2.
  int room = PATTERN_STACK_START;
  int avail = 0;
  unsigned char *fastmap = compiled->fastmap;
  const unsigned char *code = compiled->buffer;
  const int64_t pend = (int64_t) compiled->used;
  const unsigned char *words = pattern_word_table ();

  // The walk goes depth first: failure jumps push their targets on pending, and a path that
  // reaches a byte-consuming instruction ends and resumes at the last target pushed.
  memset (fastmap, 0, 256);
  compiled->flags |= PATTERN_FLAG_FASTMAP_ACCURATE;
  compiled->flags &= (uint8_t) ~PATTERN_FLAG_CAN_MATCH_EMPTY;
  int64_t p = 0;
  for (;;)
    {
      bool path_ends = false;
      // Reaching the end of the code or op_succeed means the pattern can match without consuming
      // anything.
      if (p >= pend || code[p] == op_succeed)
        {
          compiled->flags |= PATTERN_FLAG_CAN_MATCH_EMPTY;
          path_ends = true;
        }
      else
        switch (code[p])
          {
          case op_exact:
            // Only the first character counts, at p + 2 after the count byte.
            fastmap[code[p + 2]] = 1;
            path_ends = true;
            break;
          case op_set:
            // Only bytes inside the trimmed bitmap are scanned; those past it stay unmarked.
            for (int c = code[p + 1] * 8 - 1; c >= 0; c--)
              if (code[p + 2 + c / 8] & (1 << (c % 8)))
                fastmap[c] = 1;
            path_ends = true;
            break;
          case op_not_set:
            for (int c = 0; c < 256; c++)
              if (c >= code[p + 1] * 8
                  || !(code[p + 2 + c / 8] & (1 << (c % 8))))
                fastmap[c] = 1;
            path_ends = true;
            break;
          case op_word_char:
          case op_not_word_char:
            for (int c = 0; c < 256; c++)
              if ((words[c] != 0) == (code[p] == op_word_char))
                fastmap[c] = 1;
            path_ends = true;
            break;
          case op_any:
            {
              // Every byte is marked; unless '.' matches newline, the newline entry keeps what
              // earlier paths set. When it does and an empty match is already known, the map is
              // full and the walk stops.
              unsigned char newline = fastmap[(unsigned char) '\n'];
              memset (fastmap, 1, 256);
              if (!(compiled->syntax & PATTERN_DOT_MATCHES_NEWLINE))
                fastmap[(unsigned char) '\n'] = newline;
              else if (compiled->flags & PATTERN_FLAG_CAN_MATCH_EMPTY)
                return 0;
              path_ends = true;
              break;
            }
          case op_backref:
            // The walk stops at a backreference with can-match-empty set.
            compiled->flags |= PATTERN_FLAG_CAN_MATCH_EMPTY;
            return 0;
          case op_push_dummy_failure:
            // Instructions that consume nothing are stepped over: one byte here, three for group
            // markers, five for set_count.
            p++;
            continue;
          case op_group_start:
          case op_group_end:
            p += 3;
            continue;
          case op_set_count:
            p += 5;
            continue;
          case op_jump:
          case op_alternative_end:
          case op_pop_failure_jump:
          case op_maybe_pop_jump:
          case op_dummy_failure_jump:
          case op_repeat_jump:
            {
              // Forward jumps are followed. A backward jump that lands on a loop head goes to the
              // head's exit instead, popping it when it was the last target pushed.
              int j = pattern_number (code + p + 1);
              p += 3 + j;
              if (j > 0 || p >= pend
                  || (code[p] != op_on_failure_jump
                      && code[p] != op_repeat_at_least))
                continue;
              /* Back at the head of a loop whose body matched nothing: its
                 exit is the only new place to look.  */
              p += 3 + pattern_number (code + p + 1);
              if (avail > 0 && pending[avail - 1] == p)
                avail--;
              continue;
            }
          case op_repeat_at_least:
            // With a nonzero count the exit is not pushed and the walk goes into the body; a zero
            // count is handled as a failure jump.
            if (pattern_number (code + p + 3) != 0)
              {
                p += 5;
                continue;
              }
            [[fallthrough]];
          case op_on_failure_jump:
          case op_on_failure_keep_position_jump:
            {
              // The target is the branch taken on failure; one at or past the end marks a possible
              // empty match. p then skips the five-byte repeat_at_least or the three-byte jump
              // into the code that follows.
              int64_t target = p + 3 + pattern_number (code + p + 1);
              if (target < pend)
                {
                  if (avail == room)
                    {
                      if (room > PATTERN_STACK_LIMIT)
                        return -2;
                      room *= 2;
                    }
                  pending[avail++] = (uint32_t) target;
                }
              else
                compiled->flags |= PATTERN_FLAG_CAN_MATCH_EMPTY;
              p += code[p] == op_repeat_at_least ? 5 : 3;
              continue;
            }
          default:
            // Any other opcode must be a position test, stepped over as one byte; anything else
            // aborts.
            if (!pattern_position_test_p (code[p]))
              abort ();
            p++;
            continue;
          }
      if (path_ends)
        {
          // With no branch pending the fastmap is complete and 0 is returned.
          if (avail == 0)
            return 0;
          p = pending[--avail];
        }
    }
}
