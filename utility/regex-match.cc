/* The regular-expression matcher, the searches and the entry points.  One
   attempt keeps all its state, failure stack included, in fixed arrays on
   its own stack frame.  Result registers come from the heap, and so does
   the table of loop heads tried for the few searches that switch it on,
   both through the plain allocator: their failure is a result, not an
   exit.  A search that needs the table and cannot have it ends as one
   whose failure stack runs out, since without it the search can take
   exponential time.  */
#include "utility/regex.h"
#include "utility/regex-internal.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t UNSET = -1;
constexpr int NO_LOWEST = 257;
constexpr int NO_HIGHEST = 256;
constexpr int GROUP_SLOTS = PATTERN_MAX_GROUP_CODE + 1;

/* Info byte of a group.  */
constexpr unsigned char INFO_EMPTY_MASK = 0x03;
constexpr unsigned char INFO_EMPTY_UNKNOWN = 0x03;
constexpr unsigned char INFO_ACTIVE = 0x04;
constexpr unsigned char INFO_MATCHED = 0x08;
constexpr unsigned char INFO_EVER_MATCHED = 0x10;

const char *const error_messages[] = {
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

uint64_t process_syntax;
compiled_pattern process_pattern;
/* Whether the last compilation of the process-wide pattern succeeded: the
   byte code a failed one leaves behind is unfinished and must not run.  */
bool process_pattern_ready;

/* The two text pieces seen as one run of positions.  */
struct text_view
{
  const unsigned char *text1;
  const unsigned char *text2;
  int64_t size1;
  int64_t total;

  unsigned char
  at (int64_t pos) const
  {
    return pos < size1 ? text1[pos] : text2[pos - size1];
  }
};

/* Negative sizes count as empty pieces.  */
text_view
make_view (const char *text1, int size1, const char *text2, int size2)
{
  text_view view;
  view.text1 = (const unsigned char *) text1;
  view.text2 = (const unsigned char *) text2;
  view.size1 = size1 < 0 ? 0 : size1;
  view.total = view.size1 + (size2 < 0 ? 0 : size2);
  return view;
}

/* A slot of the loop-head table: a head's place and text position, plus 1
   so that a cleared slot matches nothing, and the counts of the counted
   loops around it.  */
struct head_slot
{
  uint64_t head;
  uint64_t counts;
};

/* Room for the heads of a long text, whose nested loops may need one slot
   for each of a few dozen heads at each position; a shorter text takes a
   part of it.  When the heads tried outnumber the slots, heads are tried
   again and the search slows down again.  */
constexpr int HEAD_SLOTS_BITS = 15;
constexpr int HEAD_SLOTS = 1 << HEAD_SLOTS_BITS;
constexpr int HEAD_SLOTS_MIN = 1024;
constexpr int HEAD_SLOTS_PER_POSITION = 32;
/* Loop heads a search passes before it starts using the table, which it
   then allocates: most searches never get there.  */
constexpr int HEAD_TABLE_AFTER = 64;
/* Counted loops whose counts fit a slot: two per loop, 16 bits each.  */
constexpr int HEAD_TABLE_MAX_COUNTED = 32;
constexpr int HEAD_TABLE_MAX_AROUND = 2;
static_assert (PATTERN_DUP_MAX <= UINT16_MAX,
               "a count of passes fits its 16 bits of a slot");
static_assert (HEAD_TABLE_MAX_AROUND * 2 * 16 <= 64,
               "the counts of the loops around a head fit a slot's word");

enum head_table_state : unsigned char
{
  HEAD_TABLE_WAITING,
  HEAD_TABLE_ON,
  HEAD_TABLE_OFF
};

/* What the loop-head table says of a visit.  */
enum head_visit : unsigned char
{
  HEAD_VISIT_NEW,
  HEAD_VISIT_TRIED,
  HEAD_VISIT_NO_MEMORY
};

/* A counted loop: from its op_repeat_at_least to past its op_repeat_jump,
   and the places of its two counts (-1 for a loop of one pass at most,
   which has no jump back).  */
struct counted_loop
{
  int64_t start;
  int64_t end;
  int64_t passes_at;
  int64_t more_at;
};

/* The loop heads tried so far (see tried_before), shared by the attempts
   of one search; its USED slots come from the heap when it switches on and
   go with it at the end of the search.  */
struct head_table
{
  head_table_state state = HEAD_TABLE_WAITING;
  int visits = 0;
  int used = 0;
  int counted = 0;
  counted_loop counted_loops[HEAD_TABLE_MAX_COUNTED];
  head_slot *slots = nullptr;

  head_table () = default;
  head_table (const head_table &) = delete;
  head_table &operator= (const head_table &) = delete;
  ~head_table () { free (slots); }
};

struct matcher
{
  compiled_pattern *compiled;
  const unsigned char *code;
  int64_t pend;
  const unsigned char *translate;
  const unsigned char *words;
  text_view text;
  int64_t stop;
  int groups;

  int64_t start[GROUP_SLOTS], end[GROUP_SLOTS];
  int64_t old_start[GROUP_SLOTS], old_end[GROUP_SLOTS];
  /* The previous spans as a failure point would have kept them: the ones
     above follow their own bookkeeping across backtracking, which can leave
     a span ending before it starts; these are the fallback for that case.  */
  int64_t kept_start[GROUP_SLOTS], kept_end[GROUP_SLOTS];
  int64_t best_start[GROUP_SLOTS], best_end[GROUP_SLOTS];
  unsigned char info[GROUP_SLOTS];
  int lowest, highest;

  int64_t *items;
  int room;
  int avail;

  head_table *heads;
};

unsigned char
translated (const matcher &m, unsigned char c)
{
  return m.translate ? m.translate[c] : c;
}

bool
is_word (const matcher &m, int64_t pos)
{
  return m.words[m.text.at (pos)] != 0;
}

/* Marks every active group as having matched something.  */
void
set_groups_matched (matcher &m)
{
  for (int r = m.lowest; r <= m.highest && r < GROUP_SLOTS; r++)
    if (m.info[r] & INFO_ACTIVE)
      m.info[r] |= INFO_MATCHED | INFO_EVER_MATCHED;
}

/* A failure point keeps a group's current and previous position in one
   item, so the stack's size and limit stay what they were: a position
   never passes the match's stop, an int, so it fits in 32 bits (and
   UNSET, -1, survives the round trip).  */
int64_t
pack_positions (int64_t current, int64_t previous)
{
  return (int64_t) (((uint64_t) (uint32_t) current << 32)
                    | (uint32_t) previous);
}

int64_t
current_position (int64_t item)
{
  return (int32_t) ((uint64_t) item >> 32);
}

int64_t
previous_position (int64_t item)
{
  return (int32_t) (uint32_t) item;
}

/* Grows the failure stack's room to take NEEDED more items; false when it
   may not grow further.  */
bool
make_room (matcher &m, int needed)
{
  while (m.room - m.avail < needed)
    {
      if (m.room > PATTERN_STACK_LIMIT)
        return false;
      m.room *= 2;
    }
  return true;
}

/* The items of a failure point that keeps groups LOW to HIGH: three for
   each group, then LOW, HIGH, the resume place and the text position.  */
int
point_items (int low, int high)
{
  return (high >= low ? high - low + 1 : 0) * 3 + 4;
}

bool
push_failure (matcher &m, int64_t resume, int64_t pos)
{
  if (!make_room (m, point_items (m.lowest, m.highest)))
    return false;
  for (int r = m.lowest; r <= m.highest; r++)
    {
      m.items[m.avail++] = pack_positions (m.start[r], m.kept_start[r]);
      m.items[m.avail++] = pack_positions (m.end[r], m.kept_end[r]);
      m.items[m.avail++] = m.info[r];
    }
  m.items[m.avail++] = m.lowest;
  m.items[m.avail++] = m.highest;
  m.items[m.avail++] = resume;
  m.items[m.avail++] = pos;
  return true;
}

/* Gives group R the spans that a failure point kept in the two items at
   SAVED.  */
void
load_spans (matcher &m, int r, const int64_t *saved)
{
  m.start[r] = current_position (saved[0]);
  m.end[r] = current_position (saved[1]);
  m.kept_start[r] = previous_position (saved[0]);
  m.kept_end[r] = previous_position (saved[1]);
}

/* Pops the newest failure point, which must be on top, and puts its saved
   groups back.  */
void
pop_failure (matcher &m, int64_t *resume, int64_t *pos)
{
  *pos = m.items[--m.avail];
  *resume = m.items[--m.avail];
  int high = (int) m.items[--m.avail];
  int low = (int) m.items[--m.avail];
  for (int r = high; r >= low; r--)
    {
      m.info[r] = (unsigned char) m.items[--m.avail];
      m.avail -= 2;
      load_spans (m, r, m.items + m.avail);
    }
  m.lowest = low;
  m.highest = high;
}

/* A counted loop keeps its counts in the byte code, where backtracking
   would not see them: a count that a path changed would stay changed on
   the next path, and (b+){3} would count the passes of both.  So the first
   change of a count after the newest failure point pushes one item with
   the count's place and old value, and backtracking undoes such items on
   its way down.  Their values lie below UNSET, which no failure point's
   top item (its text position) does.  */
constexpr int64_t COUNT_ITEM = -2;

bool
count_item_p (int64_t item)
{
  return item <= COUNT_ITEM;
}

int64_t
count_item (int64_t at, int old)
{
  return COUNT_ITEM - ((at << 16) | (uint16_t) old);
}

int64_t
count_item_place (int64_t item)
{
  return (COUNT_ITEM - item) >> 16;
}

/* Where the newest failure point's items end: below the count items pushed
   since it.  */
int
newest_point_top (const matcher &m)
{
  int top = m.avail;
  while (top > 0 && count_item_p (m.items[top - 1]))
    top--;
  return top;
}

/* Stores VALUE in the count at AT, keeping its old value for backtracking
   unless it is kept since the newest failure point already; false when the
   failure stack is full.  */
bool
store_count (matcher &m, int64_t at, int value)
{
  int old = pattern_number (m.code + at);
  if (old == value)
    return true;
  if (m.avail > 0)
    {
      int top = newest_point_top (m);
      bool kept = false;
      for (int i = top; i < m.avail && !kept; i++)
        kept = count_item_place (m.items[i]) == at;
      if (!kept)
        {
          if (!make_room (m, 1))
            return false;
          m.items[m.avail++] = count_item (at, old);
        }
    }
  pattern_store_number (m.compiled->buffer + at, value);
  return true;
}

void
undo_count (matcher &m)
{
  int64_t item = m.items[--m.avail];
  pattern_store_number (m.compiled->buffer + count_item_place (item),
                        (int) ((COUNT_ITEM - item) & 0xffff));
}

/* Drops the newest failure point without restoring anything.  The count
   items above it stay: they still give the counts back their values for
   the older points.  */
void
drop_failure (matcher &m)
{
  int top = newest_point_top (m);
  if (top == 0)
    return;
  int size = point_items ((int) m.items[top - 4], (int) m.items[top - 3]);
  memmove (m.items + top - size, m.items + top,
           (size_t) (m.avail - top) * sizeof *m.items);
  m.avail -= size;
}

bool
can_match_empty (const matcher &m, int g)
{
  return (m.info[g] & INFO_EMPTY_MASK) != 0;
}

/* Copies the match into the registers by the record's register mode; false
   when they cannot be allocated.  */
bool
fill_registers (matcher &m, pattern_registers *regs, int64_t pos, int64_t d)
{
  compiled_pattern *cp = m.compiled;
  if (!regs || (cp->flags & PATTERN_FLAG_NO_SUB))
    return true;
  uint64_t wanted = cp->group_count + 2;
  int mode = cp->flags & PATTERN_FLAG_REGS_MASK;
  if (mode == PATTERN_FLAG_REGS_ALLOCATE)
    {
      uint32_t count = (uint32_t) (wanted > 30 ? wanted : 30);
      int32_t *starts = (int32_t *) malloc (count * sizeof (int32_t));
      int32_t *ends = (int32_t *) malloc (count * sizeof (int32_t));
      if (!starts || !ends)
        {
          free (starts);
          free (ends);
          return false;
        }
      regs->count = count;
      regs->start = starts;
      regs->end = ends;
      cp->flags = (uint8_t) ((cp->flags & ~PATTERN_FLAG_REGS_MASK)
                             | PATTERN_FLAG_REGS_REALLOCATE);
    }
  else if (mode == PATTERN_FLAG_REGS_REALLOCATE && regs->count < wanted)
    {
      void *starts = realloc (regs->start, wanted * sizeof (int32_t));
      if (!starts)
        return false;
      regs->start = (int32_t *) starts;
      void *ends = realloc (regs->end, wanted * sizeof (int32_t));
      if (!ends)
        return false;
      regs->end = (int32_t *) ends;
      regs->count = (uint32_t) wanted;
    }
  if (regs->count == 0)
    return true;
  regs->start[0] = (int32_t) pos;
  regs->end[0] = (int32_t) d;
  uint64_t limit = regs->count < cp->group_count + 1 ? regs->count
                                                      : cp->group_count + 1;
  uint64_t i = 1;
  for (; i < limit; i++)
    {
      bool set = i < (uint64_t) GROUP_SLOTS && m.start[i] != UNSET
                 && m.end[i] != UNSET;
      regs->start[i] = set ? (int32_t) m.start[i] : -1;
      regs->end[i] = set ? (int32_t) m.end[i] : -1;
    }
  for (; i < regs->count; i++)
    regs->start[i] = regs->end[i] = -1;
  return true;
}

/* Whether the loop closed by the op_maybe_pop_jump at PC can drop its
   failure point: what follows the loop can never begin like its body.  */
bool
loop_can_drop_failure (const matcher &m, int64_t pc)
{
  const unsigned char *code = m.code;
  int64_t pend = m.pend;
  int64_t next = pc + 3;
  for (;;)
    {
      if (next + 3 <= pend
          && (code[next] == op_group_end || code[next] == op_group_start))
        next += 3;
      else if (next + 6 <= pend && code[next] == op_dummy_failure_jump)
        next += 6;
      else
        break;
    }
  if (next >= pend)
    return true;
  int64_t body = pc + 3 + pattern_number (code + pc + 1) + 3;
  if (body < 0 || body + 2 >= pend)
    return false;
  const unsigned char *b = code + body;
  const unsigned char *f = code + next;
  bool newline_end = (m.compiled->flags & PATTERN_FLAG_NEWLINE_ANCHOR)
                     && f[0] == op_line_end;
  if (f[0] == op_exact || newline_end)
    {
      unsigned c = newline_end ? '\n' : f[2];
      if (b[0] == op_exact)
        return b[2] != c;
      if (b[0] == op_set || b[0] == op_not_set)
        {
          bool in = c < (unsigned) b[1] * 8 && (b[2 + c / 8] & (1 << (c % 8)));
          return b[0] == op_set ? !in : in;
        }
      return false;
    }
  if (f[0] == op_set)
    {
      if (b[0] == op_exact)
        {
          unsigned c = b[2];
          return !(c < (unsigned) f[1] * 8 && (f[2 + c / 8] & (1 << (c % 8))));
        }
      if (b[0] == op_not_set)
        {
          for (int i = 0; i < f[1]; i++)
            if (!(f[2 + i] == 0 || (i < b[1] && (f[2 + i] & ~b[2 + i]) == 0)))
              return false;
          return true;
        }
      if (b[0] == op_set)
        {
          for (int i = 0; i < f[1] && i < b[1]; i++)
            if (f[2 + i] & b[2 + i])
              return false;
          return true;
        }
    }
  return false;
}

/* On leaving a group: when the group matched nothing and the next
   instruction jumps back to the loop around it, the loop must be left, or
   it would spin on the empty string.  Gives the failure point's resume
   position, or -1 when the loop goes on.  */
int64_t
empty_loop_exit (const matcher &m, int64_t pc, int g)
{
  const unsigned char *code = m.code;
  int64_t next = pc + 3;
  if (next >= m.pend)
    return -1;
  switch (code[next])
    {
    case op_repeat_jump:
    case op_pop_failure_jump:
    case op_maybe_pop_jump:
    case op_jump:
    case op_dummy_failure_jump:
      break;
    default:
      return -1;
    }
  int offset = pattern_number (code + next + 1);
  int64_t target = next + 3 + offset;
  if (offset >= 0 || target < 0 || target + 5 > m.pend
      || code[target] != op_on_failure_jump
      || code[target + 3] != op_group_start || code[target + 4] != g)
    return -1;
  return target + 3 + pattern_number (code + target + 1);
}

/* At the jump back to the head of a loop whose newest failure point was
   pushed by that head at the current position: the body matched nothing,
   and going round again would repeat the same pass for ever (a body such
   as a back reference to an empty group).  Leaves the loop in place of its
   failure point.  */
bool
leave_empty_loop (matcher &m, int64_t pc, int64_t d, int64_t *next)
{
  int offset = pattern_number (m.code + pc + 1);
  int64_t head = pc + 3 + offset;
  if (offset >= 0 || head < 0 || m.code[head] != op_on_failure_jump)
    return false;
  int64_t exit = head + 3 + pattern_number (m.code + head + 1);
  int top = newest_point_top (m);
  if (top < 4 || m.items[top - 1] != d || m.items[top - 2] != exit)
    return false;
  drop_failure (m);
  *next = exit;
  return true;
}

/* Before an op_on_failure_jump pushes its point: when a group follows, the
   point must save that group and the groups nested in it.  */
void
widen_for_group (matcher &m, int64_t next)
{
  while (next < m.pend && m.code[next] == op_no_op)
    next++;
  if (next + 2 < m.pend && m.code[next] == op_group_start)
    {
      m.highest = m.code[next + 1] + m.code[next + 2];
      if (m.lowest == NO_LOWEST)
        m.lowest = m.code[next + 1];
    }
}

/* Nested loops can bring a loop head back to one text position along
   exponentially many paths, as ((a?)+b?)+c does on a run of a's.  Where
   what can follow a head depends only on the text position and the counts
   of the counted loops around it, its first visit there records every
   match end that can be reached from it, so a later visit adds nothing and
   fails at once.  That holds when no back reference looks at the groups'
   spans and every active group has matched something in its pass already:
   a group that has not may still leave its loop on an empty pass, which a
   group that has does not.  The ends found, and so the match, stay those
   of the full search.  The spans can differ where the first visit is still
   under way, the loop having come round without consuming anything: that
   pass is cut off, as an empty pass is, and the spans come from a path
   without it.  A search keeps the table from one start position to the
   next, since every head an attempt that failed has tried leads nowhere.  */

/* The length of the instruction at PC; 0 for an opcode the table knows
   nothing about.  */
int64_t
instruction_length (const unsigned char *code, int64_t pc)
{
  switch (code[pc])
    {
    case op_exact:
    case op_set:
    case op_not_set:
      return 2 + code[pc + 1];
    case op_group_start:
    case op_group_end:
    case op_jump:
    case op_alternative_end:
    case op_on_failure_jump:
    case op_on_failure_keep_position_jump:
    case op_pop_failure_jump:
    case op_maybe_pop_jump:
    case op_dummy_failure_jump:
      return 3;
    case op_repeat_at_least:
    case op_repeat_jump:
    case op_set_count:
      return 5;
    case op_backref:
      return 2;
    default:
      return code[pc] <= op_last ? 1 : 0;
    }
}

/* Finds the counted loops; false when the table cannot be used: the
   pattern has a back reference or more counted loops than fit.  */
bool
plan_head_table (const matcher &m, head_table &table)
{
  table.counted = 0;
  for (int64_t pc = 0; pc < m.pend;)
    {
      int64_t length = instruction_length (m.code, pc);
      if (length == 0 || m.code[pc] == op_backref)
        return false;
      if (m.code[pc] == op_repeat_at_least)
        {
          if (table.counted == HEAD_TABLE_MAX_COUNTED)
            return false;
          int64_t end = pc + 3 + pattern_number (m.code + pc + 1);
          table.counted_loops[table.counted++] = { pc, end, pc + 3, -1 };
        }
      else if (m.code[pc] == op_repeat_jump)
        {
          int64_t head = pc + 3 + pattern_number (m.code + pc + 1);
          for (int i = 0; i < table.counted; i++)
            if (table.counted_loops[i].start == head)
              table.counted_loops[i].more_at = pc + 3;
        }
      pc += length;
    }
  return true;
}

/* Whether PC is the head of a loop: an op_repeat_at_least, or an
   op_on_failure_jump whose target follows a jump back to it.  */
bool
loop_head_p (const matcher &m, int64_t pc)
{
  if (m.code[pc] == op_repeat_at_least)
    return true;
  int64_t back = pc + pattern_number (m.code + pc + 1);
  if (back <= pc || back + 3 > m.pend)
    return false;
  unsigned char op = m.code[back];
  return (op == op_jump || op == op_maybe_pop_jump || op == op_pop_failure_jump)
         && back + 3 + pattern_number (m.code + back + 1) == pc;
}

bool
active_groups_matched (const matcher &m)
{
  for (int r = m.lowest; r <= m.highest && r < m.groups; r++)
    if ((m.info[r] & (INFO_ACTIVE | INFO_MATCHED)) == INFO_ACTIVE)
      return false;
  return true;
}

/* The counts of the counted loops around PC (or headed by it) in one word;
   false when more loops hold it than fit.  */
bool
counts_around (const matcher &m, int64_t pc, uint64_t *counts)
{
  const head_table &table = *m.heads;
  int around = 0;
  *counts = 0;
  for (int i = 0; i < table.counted; i++)
    {
      const counted_loop &loop = table.counted_loops[i];
      if (pc < loop.start || pc >= loop.end)
        continue;
      if (around++ == HEAD_TABLE_MAX_AROUND)
        return false;
      uint64_t passes = (uint16_t) pattern_number (m.code + loop.passes_at);
      uint64_t more = loop.more_at < 0
                          ? 0
                          : (uint16_t) pattern_number (m.code + loop.more_at);
      *counts = (*counts << 32) | (more << 16) | passes;
    }
  return true;
}

/* At the loop head at PC: whether it was tried at D already, in which case
   this visit fails.  Records the visit otherwise.  HEAD_VISIT_NO_MEMORY
   when the table is needed and its memory is refused.  */
head_visit
tried_before (matcher &m, int64_t pc, int64_t d)
{
  head_table &table = *m.heads;
  if (table.state == HEAD_TABLE_WAITING)
    {
      if (++table.visits < HEAD_TABLE_AFTER)
        return HEAD_VISIT_NEW;
      if (!plan_head_table (m, table))
        {
          table.state = HEAD_TABLE_OFF;
          return HEAD_VISIT_NEW;
        }
      int used = HEAD_SLOTS_MIN;
      while (used < HEAD_SLOTS
             && used < HEAD_SLOTS_PER_POSITION * (m.text.total + 1))
        used *= 2;
      table.slots = (head_slot *) pattern_head_table_alloc (
          (size_t) used, sizeof *table.slots);
      if (!table.slots)
        return HEAD_VISIT_NO_MEMORY;
      table.used = used;
      table.state = HEAD_TABLE_ON;
    }
  uint64_t counts;
  if (!loop_head_p (m, pc) || !active_groups_matched (m)
      || !counts_around (m, pc, &counts))
    return HEAD_VISIT_NEW;
  uint64_t head = (((uint64_t) pc << 32) | (uint32_t) d) + 1;
  uint64_t hash = (head ^ (counts * 0x9e3779b97f4a7c15u)) * 0xff51afd7ed558ccdu;
  head_slot &slot
      = table.slots[hash >> (64 - HEAD_SLOTS_BITS) & (table.used - 1)];
  if (slot.head == head && slot.counts == counts)
    return HEAD_VISIT_TRIED;
  slot.head = head;
  slot.counts = counts;
  return HEAD_VISIT_NEW;
}

/* Whether a loop around the counted loop from HEAD to its op_repeat_jump
   at NEXT repeats it: some jump after NEXT goes back before HEAD.  */
bool
repeated_by_outer_loop (const matcher &m, int64_t head, int64_t next)
{
  for (int64_t pc = next + 5; pc < m.pend;)
    {
      int64_t length = instruction_length (m.code, pc);
      if (length == 0)
        return true;
      switch (m.code[pc])
        {
        case op_jump:
        case op_maybe_pop_jump:
        case op_pop_failure_jump:
        case op_repeat_jump:
          if (pc + 3 + pattern_number (m.code + pc + 1) < head)
            return true;
          break;
        default:
          break;
        }
      pc += length;
    }
  return false;
}

/* On leaving an empty pass of group G: when it is the one optional pass
   of X{M,M+1} with M at least 1, and no loop around repeats X{M,M+1},
   gives the loop's head, else -1.  For such a pass the C library's regexec
   reports the groups of the pass before; it keeps an empty last pass where
   more passes are optional, and for some passes of a loop that repeats
   X{M,M+1}.  The group's end is followed by the loop's op_repeat_jump with
   its count spent, and the two op_set_count just before the head give the
   count of jumps back and the lower bound the same value.  */
int64_t
empty_optional_pass_head (const matcher &m, int64_t pc, int g)
{
  const unsigned char *code = m.code;
  int64_t next = pc + 3;
  if (next + 5 > m.pend || code[next] != op_repeat_jump
      || pattern_number (code + next + 3) != 0)
    return -1;
  int64_t head = next + 3 + pattern_number (code + next + 1);
  if (head < 10 || head + 7 > m.pend || code[head] != op_repeat_at_least
      || code[head + 5] != op_group_start || code[head + 6] != g
      || code[head - 5] != op_set_count || code[head - 10] != op_set_count)
    return -1;
  int lower = pattern_number (code + head - 2);
  int jumps_back = pattern_number (code + head - 7);
  if (lower < 1 || jumps_back != lower
      || repeated_by_outer_loop (m, head, next))
    return -1;
  return head;
}

/* The failure point that resumes at RESUME from text position D, which
   the current pass pushed or came after: the index just past its items,
   or -1.  Every point above it was pushed at D too.  */
int
point_at (const matcher &m, int64_t resume, int64_t d)
{
  int top = m.avail;
  for (;;)
    {
      while (top > 0 && count_item_p (m.items[top - 1]))
        top--;
      if (top < 4)
        return -1;
      int64_t pos = m.items[top - 1];
      if (pos == d && m.items[top - 2] == resume)
        return top;
      if (pos != d && pos != UNSET)
        return -1;
      top -= point_items ((int) m.items[top - 4], (int) m.items[top - 3]);
    }
}

/* After the one optional pass of the counted loop at HEAD matched nothing
   at D: group G and the groups nested in it get back the spans they held
   before the pass, which the failure point its head pushed has kept.  */
void
forget_optional_pass (matcher &m, int64_t head, int g, int nested, int64_t d)
{
  int64_t exit = head + 3 + pattern_number (m.code + head + 1);
  int top = point_at (m, exit, d);
  if (top < 0)
    return;
  int low = (int) m.items[top - 4];
  int high = (int) m.items[top - 3];
  const int64_t *saved = m.items + top - point_items (low, high);
  for (int r = g < low ? low : g; r <= g + nested && r <= high; r++)
    load_spans (m, r, saved + (r - low) * 3);
}

bool
span_ends_before_start (int64_t start, int64_t end)
{
  return start != UNSET && end != UNSET && end < start;
}

/* Gives group R back the span it held before an empty pass.  A span never
   ends before it starts: when the previous values would, the ones kept by
   the failure points are used, and failing those the group keeps this
   pass's span.  */
void
restore_previous_span (matcher &m, int r)
{
  int64_t start = m.old_start[r];
  int64_t end = m.old_end[r] >= start ? m.old_end[r] : m.end[r];
  if (span_ends_before_start (start, end))
    {
      start = m.kept_start[r];
      end = m.kept_end[r] >= start ? m.kept_end[r] : m.end[r];
    }
  if (span_ends_before_start (start, end))
    return;
  m.start[r] = start;
  m.end[r] = end;
}

int
run_matcher (matcher &m, int64_t pos, pattern_registers *regs)
{
  const unsigned char *code = m.code;
  const int64_t pend = m.pend;
  const int64_t stop = m.stop;
  const int64_t total = m.text.total;
  const uint64_t syntax = m.compiled->syntax;
  const uint8_t flags = m.compiled->flags;
  int64_t pc = 0;
  int64_t d = pos;
  int64_t just_past_start = -1;
  bool best_set = false;
  int64_t match_end = 0;
  head_visit visit;

  for (int g = 1; g < m.groups; g++)
    {
      m.start[g] = m.end[g] = m.old_start[g] = m.old_end[g] = UNSET;
      m.kept_start[g] = m.kept_end[g] = UNSET;
      m.best_start[g] = m.best_end[g] = UNSET;
      m.info[g] = INFO_EMPTY_UNKNOWN;
    }
  m.lowest = NO_LOWEST;
  m.highest = NO_HIGHEST;

  for (;;)
    {
      if (pc >= pend)
        {
          if (d != stop)
            {
              bool better = !best_set || d > match_end;
              if (m.avail > 0)
                {
                  if (better)
                    {
                      best_set = true;
                      match_end = d;
                      for (int g = 1; g < m.groups; g++)
                        {
                          m.best_start[g] = m.start[g];
                          m.best_end[g] = m.end[g];
                        }
                    }
                  goto fail;
                }
              if (best_set && !better)
                goto restore_best;
            }
          goto succeed;
        }

      switch (code[pc])
        {
        case op_no_op:
          pc++;
          break;
        case op_succeed:
          goto succeed;
        case op_exact:
          {
            int count = code[pc + 1];
            const unsigned char *want = code + pc + 2;
            for (int i = 0; i < count; i++)
              {
                if (d >= stop || translated (m, m.text.at (d)) != want[i])
                  goto fail;
                d++;
              }
            set_groups_matched (m);
            pc += 2 + count;
            break;
          }
        case op_any:
          {
            if (d >= stop)
              goto fail;
            unsigned char c = translated (m, m.text.at (d));
            if ((c == '\n' && !(syntax & PATTERN_DOT_MATCHES_NEWLINE))
                || (c == 0 && (syntax & PATTERN_DOT_REFUSES_NUL)))
              goto fail;
            set_groups_matched (m);
            d++;
            pc++;
            break;
          }
        case op_set:
        case op_not_set:
          {
            if (d >= stop)
              goto fail;
            unsigned c = translated (m, m.text.at (d));
            bool in = c < (unsigned) code[pc + 1] * 8
                      && (code[pc + 2 + c / 8] & (1 << (c % 8)));
            if (in != (code[pc] == op_set))
              goto fail;
            set_groups_matched (m);
            d++;
            pc += 2 + code[pc + 1];
            break;
          }
        case op_group_start:
          {
            int g = code[pc + 1];
            if ((m.info[g] & INFO_EMPTY_MASK) == INFO_EMPTY_UNKNOWN)
              {
                const unsigned char *cursor = code + pc;
                bool empty = pattern_group_matches_empty (&cursor, code + pend,
                                                          m.info);
                m.info[g] = (unsigned char) ((m.info[g] & ~INFO_EMPTY_MASK)
                                             | (empty ? 1 : 0));
              }
            m.old_start[g] = can_match_empty (m, g) && m.start[g] == UNSET
                                 ? d
                                 : m.start[g];
            m.kept_start[g] = m.old_start[g];
            m.start[g] = d;
            m.info[g] |= INFO_ACTIVE;
            m.info[g] &= (unsigned char) ~INFO_MATCHED;
            m.highest = g;
            if (m.lowest == NO_LOWEST)
              m.lowest = g;
            pc += 3;
            just_past_start = pc;
            break;
          }
        case op_group_end:
          {
            int g = code[pc + 1];
            int nested = code[pc + 2];
            m.old_end[g] = can_match_empty (m, g) && m.end[g] == UNSET
                               ? d
                               : m.end[g];
            m.kept_end[g] = m.old_end[g];
            m.end[g] = d;
            m.info[g] &= (unsigned char) ~INFO_ACTIVE;
            if (m.lowest == m.highest)
              {
                m.lowest = NO_LOWEST;
                m.highest = NO_HIGHEST;
              }
            else
              {
                int r = g - 1;
                while (r > 0 && !(m.info[r] & INFO_ACTIVE))
                  r--;
                if (r == 0)
                  {
                    m.lowest = NO_LOWEST;
                    m.highest = NO_HIGHEST;
                  }
                else
                  m.highest = r;
              }
            if (!(m.info[g] & INFO_MATCHED) || just_past_start == pc)
              {
                int64_t resume = empty_loop_exit (m, pc, g);
                if (resume >= 0)
                  {
                    /* The group and every group nested in it get back
                       what they held before this empty pass.  */
                    if (m.info[g] & INFO_EVER_MATCHED)
                      {
                        m.info[g] &= (unsigned char) ~INFO_EVER_MATCHED;
                        for (int r = g; r <= g + nested && r < GROUP_SLOTS; r++)
                          restore_previous_span (m, r);
                      }
                    if (!push_failure (m, resume, d))
                      return -2;
                    goto fail;
                  }
                int64_t head = empty_optional_pass_head (m, pc, g);
                if (head >= 0)
                  forget_optional_pass (m, head, g, nested, d);
              }
            pc += 3;
            break;
          }
        case op_backref:
          {
            int g = code[pc + 1];
            if (m.start[g] == UNSET || m.end[g] == UNSET)
              goto fail;
            bool any = false;
            for (int64_t s = m.start[g]; s < m.end[g]; s++)
              {
                if (d >= stop
                    || translated (m, m.text.at (d))
                           != translated (m, m.text.at (s)))
                  goto fail;
                d++;
                any = true;
              }
            if (any)
              set_groups_matched (m);
            pc += 2;
            break;
          }
        case op_line_start:
          if (d == 0 || total == 0)
            {
              if (flags & PATTERN_FLAG_NOT_BOL)
                goto fail;
            }
          else if (!(m.text.at (d - 1) == '\n'
                     && (flags & PATTERN_FLAG_NEWLINE_ANCHOR)))
            goto fail;
          pc++;
          break;
        case op_line_end:
          if (d == total)
            {
              if (flags & PATTERN_FLAG_NOT_EOL)
                goto fail;
            }
          else if (!(m.text.at (d) == '\n'
                     && (flags & PATTERN_FLAG_NEWLINE_ANCHOR)))
            goto fail;
          pc++;
          break;
        case op_text_start:
          if (d != 0 && total != 0)
            goto fail;
          pc++;
          break;
        case op_text_end:
          if (d != total)
            goto fail;
          pc++;
          break;
        case op_word_char:
        case op_not_word_char:
          if (d >= stop || is_word (m, d) != (code[pc] == op_word_char))
            goto fail;
          set_groups_matched (m);
          d++;
          pc++;
          break;
        case op_word_start:
          if (d == total || !is_word (m, d) || (d != 0 && is_word (m, d - 1)))
            goto fail;
          pc++;
          break;
        case op_word_end:
          if (d == 0 || !is_word (m, d - 1) || (d != total && is_word (m, d)))
            goto fail;
          pc++;
          break;
        case op_word_boundary:
        case op_not_word_boundary:
          {
            bool boundary = d == 0 || d == total
                            || is_word (m, d - 1) != is_word (m, d);
            if (boundary != (code[pc] == op_word_boundary))
              goto fail;
            pc++;
            break;
          }
        case op_jump:
          if (leave_empty_loop (m, pc, d, &pc))
            break;
          pc += 3 + pattern_number (code + pc + 1);
          break;
        case op_alternative_end:
          pc += 3 + pattern_number (code + pc + 1);
          break;
        case op_on_failure_jump:
          if (m.heads->state != HEAD_TABLE_OFF
              && (visit = tried_before (m, pc, d)) != HEAD_VISIT_NEW)
            goto head_seen;
          widen_for_group (m, pc + 3);
          if (!push_failure (m, pc + 3 + pattern_number (code + pc + 1), d))
            return -2;
          pc += 3;
          break;
        case op_on_failure_keep_position_jump:
          if (!push_failure (m, pc + 3 + pattern_number (code + pc + 1),
                             UNSET))
            return -2;
          pc += 3;
          break;
        case op_maybe_pop_jump:
          m.compiled->buffer[pc] = loop_can_drop_failure (m, pc)
                                       ? op_pop_failure_jump
                                       : op_jump;
          break;
        case op_pop_failure_jump:
          if (leave_empty_loop (m, pc, d, &pc))
            break;
          drop_failure (m);
          pc += 3 + pattern_number (code + pc + 1);
          break;
        case op_dummy_failure_jump:
          if (!push_failure (m, UNSET, UNSET))
            return -2;
          pc += 3 + pattern_number (code + pc + 1);
          break;
        case op_push_dummy_failure:
          if (!push_failure (m, UNSET, UNSET))
            return -2;
          pc++;
          break;
        case op_repeat_at_least:
          {
            if (m.heads->state != HEAD_TABLE_OFF
                && (visit = tried_before (m, pc, d)) != HEAD_VISIT_NEW)
              goto head_seen;
            int count = pattern_number (code + pc + 3);
            if (count > 0)
              {
                if (!store_count (m, pc + 3, count - 1))
                  return -2;
                pc += 5;
                break;
              }
            widen_for_group (m, pc + 5);
            if (!push_failure (m, pc + 3 + pattern_number (code + pc + 1), d))
              return -2;
            pc += 5;
            break;
          }
        case op_repeat_jump:
          {
            int count = pattern_number (code + pc + 3);
            if (count > 0)
              {
                if (!store_count (m, pc + 3, count - 1))
                  return -2;
                pc += 3 + pattern_number (code + pc + 1);
              }
            else
              pc += 5;
            break;
          }
        case op_set_count:
          {
            int64_t target = pc + 3 + pattern_number (code + pc + 1);
            if (!store_count (m, target, pattern_number (code + pc + 3)))
              return -2;
            pc += 5;
            break;
          }
        default:
          abort ();
        }
      continue;

    head_seen:
      if (visit == HEAD_VISIT_NO_MEMORY)
        return -2;
    fail:
      for (;;)
        {
          if (m.avail == 0)
            {
              if (best_set)
                goto restore_best;
              return -1;
            }
          if (count_item_p (m.items[m.avail - 1]))
            {
              undo_count (m);
              continue;
            }
          int64_t resume, at;
          pop_failure (m, &resume, &at);
          if (at != UNSET)
            d = at;
          if (resume == UNSET)
            continue;
          pc = resume;
          /* A point that resumes at a loop's jump back to its head is
             passed over: going round again from there repeats the pass
             that has just failed.  A forward jump to a loop head, as the
             one over the operand of X{0}, leads on to what follows.  */
          if (pc < pend)
            {
              unsigned char op = code[pc];
              if (op == op_jump || op == op_pop_failure_jump
                  || op == op_maybe_pop_jump)
                {
                  int64_t target = pc + 3 + pattern_number (code + pc + 1);
                  if (target >= 0 && target < pc
                      && code[target] == op_on_failure_jump)
                    continue;
                }
            }
          break;
        }
      continue;

    restore_best:
      d = match_end;
      for (int g = 1; g < m.groups; g++)
        {
          m.start[g] = m.best_start[g];
          m.end[g] = m.best_end[g];
        }
    succeed:
      if (!fill_registers (m, regs, pos, d))
        return -2;
      return (int) (d - pos);
    }
}

bool
search_anchored (const compiled_pattern *cp)
{
  if (cp->used == 0)
    return false;
  return cp->buffer[0] == op_text_start
         || (cp->buffer[0] == op_line_start
             && !(cp->flags & PATTERN_FLAG_NEWLINE_ANCHOR));
}

const char *
message_of (int code)
{
  return code ? error_messages[code] : nullptr;
}

/* pattern_match_core with the loop-head table of the search it is part
   of.  */
int
match_attempt (compiled_pattern *compiled, const text_view &view,
               int position, pattern_registers *registers, int stop,
               head_table &heads)
{
  int64_t total = view.total;
  if (position < 0 || position > total)
    return -1;
  int64_t items[PATTERN_STACK_MAX];
  matcher m;
  m.compiled = compiled;
  m.code = compiled->buffer;
  m.pend = (int64_t) compiled->used;
  m.translate = compiled->translate;
  m.words = pattern_word_table ();
  m.text = view;
  m.stop = stop < 0 ? 0 : stop > total ? total : stop;
  uint64_t groups = compiled->group_count + 1;
  m.groups = groups < (uint64_t) GROUP_SLOTS ? (int) groups : GROUP_SLOTS;
  m.items = items;
  m.room = PATTERN_STACK_START;
  m.avail = 0;
  m.heads = &heads;
  return run_matcher (m, position, registers);
}

} // namespace

void *(*pattern_head_table_alloc) (size_t count, size_t size) = calloc;

bool
pattern_group_matches_empty (const unsigned char **cursor,
                             const unsigned char *end, unsigned char *info)
{
  const unsigned char *p1 = *cursor + 3;
  while (p1 < end)
    {
      switch (*p1)
        {
        case op_on_failure_jump:
          {
            int n = pattern_number (p1 + 1);
            p1 += 3;
            if (n < 0)
              break;
            while (n >= 3 && p1 + n - 3 < end
                   && p1[n - 3] == op_alternative_end)
              {
                if (!pattern_alt_matches_empty (p1, p1 + n - 3, info))
                  return false;
                p1 += n;
                if (p1 >= end || *p1 != op_on_failure_jump)
                  break;
                n = pattern_number (p1 + 1);
                p1 += 3;
                if (n < 3 || p1 + n - 3 >= end
                    || p1[n - 3] != op_alternative_end)
                  {
                    p1 -= 3;
                    break;
                  }
              }
            /* The last alternative's length is in the jump just before
               it.  */
            n = pattern_number (p1 - 2);
            if (n < 0 || p1 + n > end
                || !pattern_alt_matches_empty (p1, p1 + n, info))
              return false;
            p1 += n;
            break;
          }
        case op_group_end:
          *cursor = p1 + 3;
          return true;
        default:
          if (!pattern_op_matches_empty (&p1, end, info))
            return false;
        }
    }
  return false;
}

bool
pattern_alt_matches_empty (const unsigned char *cursor,
                           const unsigned char *end, unsigned char *info)
{
  const unsigned char *p1 = cursor;
  while (p1 < end)
    {
      if (*p1 == op_on_failure_jump)
        {
          int n = pattern_number (p1 + 1);
          if (n < 0)
            return false;
          p1 += 3 + n;
        }
      else if (!pattern_op_matches_empty (&p1, end, info))
        return false;
    }
  return true;
}

bool
pattern_op_matches_empty (const unsigned char **cursor,
                          const unsigned char *end, unsigned char *info)
{
  const unsigned char *p1 = *cursor;
  switch (*p1)
    {
    case op_group_start:
      {
        int g = p1[1];
        bool empty = pattern_group_matches_empty (&p1, end, info);
        if ((info[g] & INFO_EMPTY_MASK) == INFO_EMPTY_UNKNOWN)
          info[g] = (unsigned char) ((info[g] & ~INFO_EMPTY_MASK)
                                     | (empty ? 1 : 0));
        if (!empty)
          return false;
        break;
      }
    case op_jump:
      {
        int n = pattern_number (p1 + 1);
        if (n < 0)
          return false;
        p1 += 3 + n;
        break;
      }
    case op_repeat_at_least:
      if (pattern_number (p1 + 3) != 0)
        return false;
      p1 += 3 + pattern_number (p1 + 1);
      break;
    case op_backref:
      if ((info[p1[1]] & INFO_EMPTY_MASK) == 0)
        return false;
      p1 += 2;
      break;
    default:
      if (!pattern_position_test_p (*p1))
        return false;
      p1++;
      break;
    }
  *cursor = p1;
  return true;
}

int
pattern_match_core (compiled_pattern *compiled, const char *text1, int size1,
                    const char *text2, int size2, int position,
                    pattern_registers *registers, int stop)
{
  head_table heads;
  return match_attempt (compiled, make_view (text1, size1, text2, size2),
                        position, registers, stop, heads);
}

int
pattern_match (compiled_pattern *compiled, const char *text, int size,
               int position, pattern_registers *registers)
{
  return pattern_match_core (compiled, nullptr, 0, text, size, position,
                             registers, size);
}

int
pattern_match_two (compiled_pattern *compiled, const char *text1, int size1,
                   const char *text2, int size2, int position,
                   pattern_registers *registers, int stop)
{
  return pattern_match_core (compiled, text1, size1, text2, size2, position,
                             registers, stop);
}

int
pattern_search_two (compiled_pattern *compiled, const char *text1, int size1,
                    const char *text2, int size2, int start, int range,
                    pattern_registers *registers, int stop)
{
  text_view text = make_view (text1, size1, text2, size2);
  int64_t total = text.total;
  int64_t pos = start;
  int64_t left = range;
  if (pos < 0 || pos > total)
    return -1;
  if (pos + left < 0)
    left = -pos;
  else if (pos + left > total)
    left = total - pos;
  if (left > 0 && search_anchored (compiled))
    {
      if (pos > 0)
        return -1;
      left = 0;
    }
  unsigned char *fastmap = compiled->fastmap;
  if (fastmap && !(compiled->flags & PATTERN_FLAG_FASTMAP_ACCURATE))
    if (pattern_build_fastmap (compiled) == -2)
      return -2;
  const unsigned char *translate = compiled->translate;
  auto starts_here = [&] (int64_t at) {
    unsigned char c = text.at (at);
    return fastmap[translate ? translate[c] : c] != 0;
  };
  bool skip = fastmap && !(compiled->flags & PATTERN_FLAG_CAN_MATCH_EMPTY);
  head_table heads;
  for (;;)
    {
      bool try_here = true;
      if (skip && pos < total)
        {
          if (left > 0)
            {
              /* One stretch within the piece that holds the position.  */
              int64_t piece_end = pos < text.size1 ? text.size1 : total;
              int64_t last = pos + left < piece_end ? pos + left : piece_end;
              while (pos < last && !starts_here (pos))
                {
                  pos++;
                  left--;
                }
            }
          else if (!starts_here (pos))
            try_here = false;
        }
      if (try_here)
        {
          if (left >= 0 && pos == total && skip)
            return -1;
          int result = match_attempt (compiled, text, (int) pos, registers,
                                      stop, heads);
          if (result >= 0)
            return (int) pos;
          if (result == -2)
            return -2;
        }
      if (left == 0)
        return -1;
      if (left > 0)
        {
          left--;
          pos++;
        }
      else
        {
          left++;
          pos--;
        }
    }
}

int
pattern_search (compiled_pattern *compiled, const char *text, int size,
                int start, int range, pattern_registers *registers)
{
  return pattern_search_two (compiled, nullptr, 0, text, size, start, range,
                             registers, size);
}

uint64_t
pattern_set_syntax (uint64_t syntax)
{
  uint64_t previous = process_syntax;
  process_syntax = syntax;
  return previous;
}

const char *
pattern_compile_with_syntax (const char *pattern, size_t length,
                             compiled_pattern *compiled)
{
  compiled->flags &= (uint8_t) ~(PATTERN_FLAG_REGS_MASK | PATTERN_FLAG_NO_SUB);
  compiled->flags |= PATTERN_FLAG_NEWLINE_ANCHOR;
  return message_of (
      pattern_translate_to_program (pattern, length, process_syntax, compiled));
}

int
pattern_compile_fastmap (compiled_pattern *compiled)
{
  return pattern_build_fastmap (compiled);
}

void
pattern_set_registers (compiled_pattern *compiled,
                       pattern_registers *registers, uint32_t count,
                       int32_t *starts, int32_t *ends)
{
  compiled->flags &= (uint8_t) ~PATTERN_FLAG_REGS_MASK;
  if (count > 0)
    {
      compiled->flags |= PATTERN_FLAG_REGS_REALLOCATE;
      registers->count = count;
      registers->start = starts;
      registers->end = ends;
    }
  else
    {
      registers->count = 0;
      registers->start = nullptr;
      registers->end = nullptr;
    }
}

int
pattern_compile (compiled_pattern *compiled, const char *pattern, int flags)
{
  uint64_t syntax = (flags & PATTERN_EXTENDED) ? PATTERN_SYNTAX_POSIX_EXTENDED
                                               : PATTERN_SYNTAX_POSIX_BASIC;
  compiled->buffer = nullptr;
  compiled->allocated = 0;
  compiled->used = 0;
  compiled->flags = 0;
  compiled->group_count = 0;
  compiled->fastmap = (unsigned char *) malloc (256);
  compiled->translate = nullptr;
  if (flags & PATTERN_ICASE)
    {
      compiled->translate = (unsigned char *) malloc (256);
      if (!compiled->translate)
        return PATTERN_NO_MEMORY;
      for (int c = 0; c <= UCHAR_MAX; c++)
        compiled->translate[c] = (unsigned char) (isupper (c) ? tolower (c)
                                                              : c);
    }
  if (flags & PATTERN_NEWLINE)
    {
      syntax &= ~PATTERN_DOT_MATCHES_NEWLINE;
      syntax |= PATTERN_NEGATED_BRACKET_REFUSES_NEWLINE;
      compiled->flags |= PATTERN_FLAG_NEWLINE_ANCHOR;
    }
  if (flags & PATTERN_NOSUB)
    compiled->flags |= PATTERN_FLAG_NO_SUB;
  int result = pattern_translate_to_program (pattern, strlen (pattern), syntax,
                                             compiled);
  if (result == PATTERN_UNMATCHED_CLOSE_PAREN)
    return PATTERN_UNMATCHED_PAREN;
  if (result != PATTERN_OK)
    return result;
  if (compiled->fastmap && pattern_build_fastmap (compiled) == -2)
    {
      free (compiled->fastmap);
      compiled->fastmap = nullptr;
    }
  return PATTERN_OK;
}

int
pattern_execute (const compiled_pattern *compiled, const char *text,
                 size_t nmatch, pattern_match_span *matches, int flags)
{
  compiled_pattern copy = *compiled;
  copy.flags &= (uint8_t) ~(PATTERN_FLAG_NOT_BOL | PATTERN_FLAG_NOT_EOL
                            | PATTERN_FLAG_REGS_MASK);
  copy.flags |= PATTERN_FLAG_REGS_FIXED;
  if (flags & PATTERN_NOTBOL)
    copy.flags |= PATTERN_FLAG_NOT_BOL;
  if (flags & PATTERN_NOTEOL)
    copy.flags |= PATTERN_FLAG_NOT_EOL;
  /* Positions are ints: a longer text cannot be searched whole, and no
     match in its first part would be a wrong answer.  */
  size_t length = strlen (text);
  if (length > INT_MAX)
    return PATTERN_NO_MEMORY;
  int size = (int) length;
  int result;
  if ((copy.flags & PATTERN_FLAG_NO_SUB) || nmatch == 0)
    result = pattern_search (&copy, text, size, 0, size, nullptr);
  else
    {
      if (nmatch > UINT32_MAX)
        return PATTERN_NO_MEMORY;
      pattern_registers regs;
      regs.count = (uint32_t) nmatch;
      regs.start = (int32_t *) malloc (nmatch * sizeof (int32_t));
      regs.end = (int32_t *) malloc (nmatch * sizeof (int32_t));
      if (!regs.start || !regs.end)
        {
          free (regs.start);
          free (regs.end);
          return PATTERN_NO_MEMORY;
        }
      result = pattern_search (&copy, text, size, 0, size, &regs);
      if (result >= 0)
        for (size_t i = 0; i < nmatch; i++)
          {
            matches[i].start = regs.start[i];
            matches[i].end = regs.end[i];
          }
      free (regs.start);
      free (regs.end);
    }
  /* An exhausted failure stack decided nothing: it is no "no match".  */
  if (result == -2)
    return PATTERN_NO_MEMORY;
  return result >= 0 ? PATTERN_OK : PATTERN_NO_MATCH;
}

size_t
pattern_error_message (int code, const compiled_pattern *, char *buffer,
                       size_t size)
{
  if (code < 0 || code > PATTERN_UNMATCHED_CLOSE_PAREN)
    abort ();
  const char *message = error_messages[code];
  size_t length = strlen (message) + 1;
  if (size != 0)
    {
      size_t copy = length <= size ? length : size;
      memcpy (buffer, message, copy - 1);
      buffer[copy - 1] = 0;
    }
  return length;
}

void
pattern_release (compiled_pattern *compiled)
{
  free (compiled->buffer);
  free (compiled->fastmap);
  free (compiled->translate);
  compiled->buffer = nullptr;
  compiled->fastmap = nullptr;
  compiled->translate = nullptr;
  compiled->allocated = 0;
  compiled->used = 0;
  compiled->flags &= (uint8_t) ~PATTERN_FLAG_FASTMAP_ACCURATE;
}

const char *
pattern_compile_static (const char *pattern)
{
  compiled_pattern &cp = process_pattern;
  if (!pattern)
    return cp.buffer ? nullptr : "No previous regular expression";
  if (!cp.buffer)
    {
      cp.buffer = (unsigned char *) malloc (200);
      if (!cp.buffer)
        return error_messages[PATTERN_NO_MEMORY];
      cp.allocated = 200;
      cp.fastmap = (unsigned char *) malloc (256);
      if (!cp.fastmap)
        return error_messages[PATTERN_NO_MEMORY];
    }
  cp.flags |= PATTERN_FLAG_NEWLINE_ANCHOR;
  int result = pattern_translate_to_program (pattern, strlen (pattern),
                                             process_syntax, &cp);
  process_pattern_ready = result == PATTERN_OK;
  return message_of (result);
}

int
pattern_execute_static (const char *text)
{
  if (!process_pattern_ready)
    return 0;
  size_t length = strlen (text);
  if (length > INT_MAX)
    return -1;
  int size = (int) length;
  int result = pattern_search (&process_pattern, text, size, 0, size, nullptr);
  return result == -2 ? -1 : result >= 0;
}
