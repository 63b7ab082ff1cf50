/* Traditional mode's definitions: the replacement blocks of a traditional
   macro, their text with the parameter names put back, and the comparison
   of two definitions up to white space.  */
#include "libvesk/macro.h"

#include "libvesk/buffer.h"
#include "libvesk/errors.h"
#include "libvesk/lex.h"
#include "locations/line-map.h"
#include "utility/alloc.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

/* One block of a traditional replacement with parameters: LENGTH bytes of
   text, then the parameter ARGUMENT_INDEX (1-based; 0 ends the list).  */
struct trad_block
{
  // Handles macros in traditional mode, where lines are handled as text rather than tokens.
  // trad_expand_line scans one logical line byte by byte into the growing traditional_output
  // buffer, tracking quotes, comments, directives and macro calls in a small state machine, and
  // expands a macro by pushing its text as a context that the same loop reads next.
  // trad_parse_definition runs that scan over a #define body; for a macro with parameters each
  // parameter name cuts the body into eight-byte-aligned blocks of text plus a parameter index,
  // while other bodies stay plain text followed by a newline. Positions in the output are kept as
  // offsets because output_room may move it, and trad_overlay_text must be paired with
  // trad_restore_buffer.
  uint32_t length;
  // The 1-based parameter that follows the text; 0 marks the last block, which is the only stop
  // condition the block walkers have.
  uint16_t argument_index;
  // Points into the stored blocks, LENGTH bytes, not terminated.
  const unsigned char *text;
};

enum
{
  // Four bytes of length, then two of argument index; the text begins at this offset.
  TRAD_BLOCK_HEADER = 6
};

/* Reads the block at P; returns the position of the next one.  */
const unsigned char *
read_block (const unsigned char *p, trad_block *block)
{
  memcpy (&block->length, p, sizeof block->length);
  memcpy (&block->argument_index, p + 4, sizeof block->argument_index);
  block->text = p + TRAD_BLOCK_HEADER;
  // A block spans header plus text rounded up to eight bytes: a length of 5 gives 5 + 6 = 11,
  // rounded to 16. trad_save_replacement_block must lay blocks out the same way.
  size_t size = (block->length + TRAD_BLOCK_HEADER + 7) & ~(size_t) 7;
  return p + size;
}

bool
has_blocks (const macro_def *macro)
{
  // Only macros with parameters are stored as blocks; the others, including a function-like macro
  // with an empty list, are plain text of COUNT bytes.
  return macro->param_count != 0;
}

bool
is_white (unsigned char c)
{
  // Unlike is_blank, newlines and carriage returns count here and a NUL does not.
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\n'
         || c == '\r';
}

/* TEXT with every run of white space outside quotes reduced to one space;
   *QUOTE carries the open quote from one piece of text to the next.  */
std::string
normalize_blanks (const unsigned char *text, size_t length,
                  unsigned char *quote)
{
  std::string out;
  for (size_t i = 0; i < length; i++)
    {
      unsigned char c = text[i];
      // Outside quotes a run of white space becomes one space, so a, two blanks and a tab, then b,
      // compares equal to "a b"; inside quotes every byte is kept.
      if (*quote == 0 && is_white (c))
        {
          while (i + 1 < length && is_white (text[i + 1]))
            i++;
          out += ' ';
          continue;
        }
      // Only the quote character that opened a literal closes it, so an apostrophe inside a
      // double-quoted string is kept as text.
      if (c == '"' || c == '\'')
        {
          if (*quote == 0)
            *quote = c;
          else if (*quote == c)
            *quote = 0;
        }
      out += (char) c;
    }
  return out;
}

} // namespace

bool
trad_definitions_differ (const macro_def *first, const macro_def *second)
{
  // Returns true when two traditional definitions differ. When either is plain text they differ if
  // just one has blocks, or else if their normalized texts differ; each macro carries its own
  // quote state across its blocks.
  unsigned char quote_a = 0, quote_b = 0;
  if (!has_blocks (first) || !has_blocks (second))
    return has_blocks (first) != has_blocks (second)
           || normalize_blanks (first->replacement.text, first->count,
                                &quote_a)
                  != normalize_blanks (second->replacement.text,
                                       second->count, &quote_b);
  const unsigned char *a = first->replacement.text;
  const unsigned char *b = second->replacement.text;
  for (;;)
    {
      trad_block block_a, block_b;
      a = read_block (a, &block_a);
      b = read_block (b, &block_b);
      // Parameters are compared by index only, since blocks hold no parameter names; both walks
      // end together at index 0 because the indices must match at every step.
      if (block_a.argument_index != block_b.argument_index
          || normalize_blanks (block_a.text, block_a.length, &quote_a)
                 != normalize_blanks (block_b.text, block_b.length,
                                      &quote_b))
        return true;
      if (block_a.argument_index == 0)
        return false;
    }
}

size_t
trad_replacement_size (const macro_def *macro)
{
  // The length of the body with parameter names put back, exactly what trad_emit_replacement
  // writes. Blocks "(" with index 1 and " + 1)" with index 0, with parameter x, give 1 + 1 + 5 = 7
  // bytes for "(x + 1)".
  if (!has_blocks (macro))
    return macro->count;
  size_t size = 0;
  const unsigned char *p = macro->replacement.text;
  for (;;)
    {
      trad_block block;
      p = read_block (p, &block);
      size += block.length;
      if (block.argument_index == 0)
        return size;
      size += macro->first.params[block.argument_index - 1]->length;
    }
}

unsigned char *
trad_emit_replacement (const macro_def *macro, unsigned char *destination)
{
  // DESTINATION needs trad_replacement_size bytes; nothing is terminated and the end is returned.
  if (!has_blocks (macro))
    {
      memcpy (destination, macro->replacement.text, macro->count);
      return destination + macro->count;
    }
  const unsigned char *p = macro->replacement.text;
  for (;;)
    {
      trad_block block;
      p = read_block (p, &block);
      memcpy (destination, block.text, block.length);
      destination += block.length;
      if (block.argument_index == 0)
        return destination;
      const ident_node *param = macro->first.params[block.argument_index - 1];
      memcpy (destination, param->text, param->length);
      destination += param->length;
    }
}

/* The scanner of traditional mode: logical lines copied into the output
   buffer with macros replaced as text, arguments gathered as text, and
   directive lines prepared for the ordinary directive code.  */

namespace {

/* Built-ins that take one parenthesised operand (the __has_ family).  */
bool
builtin_takes_operand (const ident_node *node)
{
  return node_type (node) == NODE_BUILTIN_MACRO && node->value.builtin_kind >= 11
         && node->value.builtin_kind <= 15;
}

bool
is_blank (unsigned char c)
{
  // A NUL counts as a blank and a newline does not, so the scanner copies null bytes as blanks and
  // stops only at newlines.
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\0';
}

bool
is_name_char (unsigned char c)
{
  // ASCII letters, digits and '_' only; callers that accept '$' test it themselves.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
         || (c >= '0' && c <= '9') || c == '_';
}

bool
starts_name (preprocessor_state *state, unsigned char c)
{
  return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
         || (c == '$' && state->settings.dollar_in_identifiers);
}

size_t
output_length (const preprocessor_state *state)
{
  // An offset stays valid when output_room moves the buffer, which is why call boundaries and name
  // positions are stored as offsets.
  return (size_t) (state->traditional_output.current
                   - state->traditional_output.base);
}

/* Room for N more bytes after the output cursor.  */
void
output_room (preprocessor_state *state, size_t n)
{
  auto &out = state->traditional_output;
  if ((size_t) (out.limit - out.current) >= n)
    return;
  size_t used = output_length (state);
  // Growth takes one and a half times the need plus 64: 100 bytes used and 10 wanted give 165 + 64
  // = 229. Every pointer into the old buffer is invalid after a move.
  size_t size = (used + n) * 3 / 2 + 64;
  out.base = static_cast<unsigned char *> (realloc_or_exit (out.base, size));
  out.current = out.base + used;
  out.limit = out.base + size;
}

void
output_byte (preprocessor_state *state, unsigned char c)
{
  // Room is asked for four bytes though one is written, keeping a few bytes of slack past the
  // cursor.
  output_room (state, 4);
  *state->traditional_output.current++ = c;
}

void
output_text (preprocessor_state *state, const unsigned char *text, size_t n)
{
  output_room (state, n + 4);
  memcpy (state->traditional_output.current, text, n);
  state->traditional_output.current += n;
}

bool
in_base_context (const preprocessor_state *state)
{
  // No previous context means the scan is reading the file buffer itself, not pushed macro text.
  return state->current_context->previous == nullptr;
}

/* Copies an identifier starting at CUR - 1 (its first byte already copied)
   and returns its node; *CUR moves past it.  */
ident_node *
trad_read_name (preprocessor_state *state, const unsigned char **cur)
{
  // The main loop has already output the first byte, so only the rest is copied, while the lookup
  // takes the whole name from START: for "foo" the copy is "oo" and the lookup is of three bytes.
  const unsigned char *start = *cur - 1;
  const unsigned char *p = *cur;
  while (is_name_char (*p)
         || (*p == '$' && state->settings.dollar_in_identifiers))
    p++;
  output_text (state, *cur, (size_t) (p - *cur));
  *cur = p;
  return lookup_identifier (state, start, (unsigned) (p - start));
}

/* Walks over a block comment whose '/' and '*' are at CUR - 2 and CUR - 1
   of a macro's text; returns where it ends, or null at the text's end.  */
const unsigned char *
pass_text_comment (const unsigned char *cur, const unsigned char *limit)
{
  for (; cur + 1 < limit; cur++)
    if (cur[0] == '*' && cur[1] == '/')
      return cur + 2;
  return nullptr;
}

/* A comment starting at CUR - 1 (the '/' already copied, CUR at the '*');
   returns the position after it.  */
const unsigned char *
trad_pass_comment (preprocessor_state *state, const unsigned char *cur,
                   bool defining)
{
  const unsigned char *end;
  bool unterminated;
  // Within macro text an unterminated comment ends just before the context's limit, leaving its
  // last byte to be read; in the file buffer pass_block_comment does the work from the buffer's
  // cursor.
  if (!in_base_context (state))
    {
      end = pass_text_comment (cur + 1, state->current_context->limit.text);
      unterminated = end == nullptr;
      if (unterminated)
        end = state->current_context->limit.text - 1;
    }
  else
    {
      input_buffer *buffer = state->current_buffer;
      buffer->cursor = const_cast<unsigned char *> (cur);
      unterminated = pass_block_comment (state);
      end = buffer->cursor;
    }
  if (unterminated)
    issue_diagnostic (state, DL_ERROR, "unterminated comment");

  // Outside directives the general comment setting applies and in a definition the setting for
  // macros; in any other directive the comment becomes one blank, the '/' already output being
  // overwritten by a space.
  bool drop;
  if (!state->directive_mode)
    drop = state->settings.drop_comments;
  else if (defining)
    drop = state->settings.drop_comments_in_macros;
  else
    {
      state->traditional_output.current[-1] = ' ';
      return end;
    }
  if (drop)
    state->traditional_output.current--;
  else
    {
      output_text (state, cur, (size_t) (end - cur));
      if (unterminated)
        output_text (state, reinterpret_cast<const unsigned char *> ("*/"),
                     2);
    }
  return end;
}

bool
trad_detects_recursion (preprocessor_state *state, ident_node *node)
{
  // Decides whether expanding NODE now would recurse, reporting it when so. An object-like macro
  // already being expanded always counts. A function-like macro or operand built-in counts only
  // when it names a context more than traditional_recursion_depth levels below the current one, so
  // shallower re-entry goes ahead.
  if (!(node->flags & IDF_EXPANDING))
    return false;
  if (macro_is_function_like (node) || builtin_takes_operand (node))
    {
      int depth = 0;
      const expansion_context *context = state->current_context;
      for (; context; context = context->previous, depth++)
        if (depth > state->settings.traditional_recursion_depth
            && context_macro (context) == node)
          break;
      if (!context)
        return false;
    }
  issue_diagnostic (state, DL_ERROR,
                    "detected recursion whilst expanding macro \"%s\"",
                    reinterpret_cast<const char *> (node->text));
  return true;
}

/* What a macro expands to once the host's expansion budget is spent.  */
void
push_empty_expansion (preprocessor_state *state, ident_node *node)
{
  // A lone newline: the scan reads it as the end of the pushed text and pops the context, so the
  // macro contributes nothing.
  static const unsigned char end_of_text[] = "\n";
  enter_text_context (state, node, end_of_text, 1, nullptr);
}

/* Pushes the text of an object-like macro NODE.  */
void
trad_push_macro_text (preprocessor_state *state, ident_node *node)
{
  // Built-in text is copied into scratch with a newline appended, since a newline is what ends a
  // pushed context.
  if (node_type (node) == NODE_BUILTIN_MACRO)
    {
      const unsigned char *text
        = _cpp_builtin_macro_text (state, node, state->location_maps->highest_line);
      size_t length = strlen (reinterpret_cast<const char *> (text));
      unsigned char *copy = scratch_reserve (state, length + 1);
      memcpy (copy, text, length);
      copy[length] = '\n';
      enter_text_context (state, node, copy, length + 1, nullptr);
      return;
    }
  macro_def *macro = node->value.macro;
  macro->used = 1;
  if (!expansion_budget_allows (state, macro->count))
    {
      push_empty_expansion (state, node);
      return;
    }
  // A plain body is stored with a newline after COUNT bytes, so COUNT + 1 bytes are pushed and
  // that newline ends the context.
  enter_text_context (state, node, macro->replacement.text, macro->count + 1,
                      nullptr);
}

/* Argument I (1-based) of a gathered call: its text in the output.  */
struct argument_text
{
  const unsigned char *text;
  size_t length;
};

argument_text
argument_of (const preprocessor_state *state, const size_t *boundaries,
             unsigned i)
{
  const unsigned char *base = state->traditional_output.base;
  size_t start = boundaries[i - 1];
  size_t end = boundaries[i] - 1;
  return { base + start, end > start ? end - start : 0 };
}

/* Copies ARGUMENT into a string literal of the replacement: quotes
   escaped, and backslashes doubled inside the argument's own strings.  */
unsigned char *
copy_argument_quoted (unsigned char *p, argument_text argument)
{
  // Used when a parameter falls inside a string literal of the replacement. Each '"' gains a
  // backslash and, unless itself preceded by a backslash, toggles IN_STRING; a backslash gains a
  // second only inside the argument's own strings, so "a\n" comes out with both quotes escaped and
  // its backslash doubled.
  bool in_string = false;
  for (size_t i = 0; i < argument.length; i++)
    {
      unsigned char c = argument.text[i];
      if (c == '"')
        {
          if (i == 0 || argument.text[i - 1] != '\\')
            in_string = !in_string;
          *p++ = '\\';
        }
      else if (c == '\\' && in_string)
        *p++ = '\\';
      *p++ = c;
    }
  return p;
}

/* Pushes the expansion of NODE with the arguments BOUNDARIES delimit.  */
void
push_expansion (preprocessor_state *state, ident_node *node,
                const size_t *boundaries)
{
  macro_def *macro = node->value.macro;
  // A function-like macro without parameters is plain text and takes the object-like path.
  if (!macro->param_count)
    {
      trad_push_macro_text (state, node);
      return;
    }
  /* Every use of a parameter copies its argument, at worst twice as long
     when quoted, so the room is counted per block, not per parameter.  */
  size_t size = 1;
  // The 1 counts the closing newline. Arguments are still read from the output buffer here, which
  // is why finish_call rewinds the output only afterwards.
  for (const unsigned char *pos = macro->replacement.text;;)
    {
      trad_block block;
      pos = read_block (pos, &block);
      size += block.length;
      if (block.argument_index == 0)
        break;
      size += 2 * argument_of (state, boundaries, block.argument_index).length;
    }
  if (!expansion_budget_allows (state, size))
    {
      push_empty_expansion (state, node);
      return;
    }
  memory_block *storage = pool_block_new (size);
  unsigned char *p = storage->base;
  const unsigned char *block_pos = macro->replacement.text;
  // QUOTES counts double quotes in the replacement so far; when odd, the parameter sits inside a
  // string literal and its argument is escaped. For a body of a quote, the parameter, then a
  // quote, the argument meets a count of 1 and is quoted.
  unsigned quotes = 0;
  for (;;)
    {
      trad_block block;
      block_pos = read_block (block_pos, &block);
      for (uint32_t i = 0; i < block.length; i++)
        quotes += block.text[i] == '"';
      memcpy (p, block.text, block.length);
      p += block.length;
      if (block.argument_index == 0)
        break;
      argument_text argument
        = argument_of (state, boundaries, block.argument_index);
      if (quotes % 2 == 0)
        {
          memcpy (p, argument.text, argument.length);
          p += argument.length;
        }
      else
        p = copy_argument_quoted (p, argument);
    }
  *p++ = '\n';
  // STORAGE goes with the context, which holds the expansion and its closing newline.
  enter_text_context (state, node, storage->base,
                      (size_t) (p - storage->base), storage);
}

/* The __has_ built-in NODE applied to its operand ARGUMENT, which may
   lie in the output past its cursor: it is copied before anything is
   written.  */
void
push_builtin_operator (preprocessor_state *state, ident_node *node,
                       argument_text argument)
{
  // The operand is wrapped in parentheses and a newline so it scans as a line of its own.
  std::string operand = "(";
  operand.append (reinterpret_cast<const char *> (argument.text),
                  argument.length);
  operand += ")\n";
  size_t start = output_length (state);
  /* Restoring the buffer gives it the line base a directive wants, the
     next line's; the scan goes on along this line.  An operator inside
     another's operand overlays the outer overlay, whose own saved
     position must outlive it.  */
  unsigned char *line_base = state->current_buffer->line_base;
  auto &out = state->traditional_output;
  input_buffer *outer_overlay = state->overlaid_buffer;
  const unsigned char *outer_cursor = out.saved_cursor;
  const unsigned char *outer_limit = out.saved_limit;
  const unsigned char *outer_next_line = out.saved_next_line;
  // The limit stops at the newline, which still lies in the string just past it.
  trad_overlay_text (state,
                     reinterpret_cast<const unsigned char *> (operand.data ()),
                     operand.size () - 1);
  /* Each level of operands within operands holds its own text, which can
     be as long as the input: it takes room as the frames do.  */
  state->expansion_floor += operand.size ();
  run_in_base_context (state,
                       [state] { trad_expand_line (state, nullptr, true); });
  state->expansion_floor -= operand.size ();
  // The newline ends the expanded copy like a line; the copy is taken and the output rewound to
  // START.
  output_byte (state, '\n');
  std::string expanded (
    reinterpret_cast<const char *> (state->traditional_output.base + start),
    output_length (state) - start);
  state->traditional_output.current = state->traditional_output.base + start;
  trad_restore_buffer (state);
  // The expanded operand becomes the buffer the built-in reads its operand from.
  trad_overlay_text (
    state, reinterpret_cast<const unsigned char *> (expanded.data ()),
    expanded.size () - 1);
  /* The operand is read as a directive's would be: comments kept in the
     text (-C) are white space to it.  */
  unsigned char saved_keep_comments = state->keep_comments_now;
  state->keep_comments_now = 0;
  // Macros are not expanded again while the built-in reads the already expanded operand.
  state->expansion_blocked++;
  const unsigned char *result = nullptr;
  run_in_base_context (state, [state, node, &result] {
    result = _cpp_builtin_macro_text (state, node,
                                      state->location_maps->highest_line);
  });
  state->expansion_blocked--;
  state->keep_comments_now = saved_keep_comments;
  /* A token read ahead (the end of an operand cut short) belongs to the
     operand's text; left queued, the next directive would take it for
     its name.  */
  state->lookahead_count = 0;
  rewind_token_run (state);
  trad_restore_buffer (state);
  // After the restore the scan must go on along the current line, so need_line is cleared and the
  // line base saved at entry put back.
  state->current_buffer->need_line = false;
  state->current_buffer->line_base = line_base;
  // The outer overlay's saved fields, which the inner overlay overwrote, are put back.
  state->overlaid_buffer = outer_overlay;
  out.saved_cursor = outer_cursor;
  out.saved_limit = outer_limit;
  out.saved_next_line = outer_next_line;
  // The result is copied into scratch with a newline, since a pushed context ends at its newline.
  size_t length = strlen (reinterpret_cast<const char *> (result));
  unsigned char *copy = scratch_reserve (state, length + 1);
  memcpy (copy, result, length);
  copy[length] = '\n';
  enter_text_context (state, node, copy, length + 1, nullptr);
}

/* The state of one scan.  */
struct scan
{
  preprocessor_state *state;
  macro_def *defining;
  bool continuing;
  // 0 plain text; 1 a function-like macro or operand built-in was named and '(' is awaited; 2
  // arguments are being collected; 3 defined was seen in an #if, 4 inside its parentheses; 5 a '#'
  // in an #if, 6 a name after it, 7 inside parentheses after that name. Names are expanded only in
  // states 0 and 1.
  int lexer_state = 0;
  // The open quote character, or '>' inside an angled header name; 0 outside quotes.
  unsigned char quote = 0;
  // Parenthesis depth outside quotes; a call ends when it returns to 0.
  int depth = 0;
  // True while a '<' may still open a header name; any ordinary byte clears it.
  bool header_name;
  ident_node *invoked = nullptr;
  unsigned param_count = 0;
  // Output offsets delimiting the arguments as argument_of reads them, sized to param_count + 1.
  std::vector<size_t> boundaries;
  // Counts every argument, but only the first param_count record a boundary.
  unsigned argument_count = 0;
  // Offset of the called name in the output, to which the output is rewound when the call is
  // replaced.
  size_t name_start = 0;
  // The line of the call, where an unterminated call is reported.
  location_id call_line = 0;
};

void
report_unterminated_call (scan &s)
{
  issue_diagnostic_at_location (
    s.state, DL_ERROR, s.call_line,
    "unterminated argument list invoking macro \"%s\"",
    reinterpret_cast<const char *> (s.invoked->text));
}

/* ')' closed a call; the expansion is pushed unless the arguments are
   refused.  Returns true when a context was pushed.  */
bool
finish_call (scan &s)
{
  preprocessor_state *state = s.state;
  // The closing ')' ends the last argument; its boundary is recorded only within the parameter
  // count.
  s.argument_count++;
  if (s.argument_count <= s.param_count)
    s.boundaries[s.argument_count] = output_length (state);
  ident_node *node = s.invoked;
  s.lexer_state = 0;
  // A built-in's operand is handed over after rewinding the output to the name;
  // push_builtin_operator copies the operand before writing over it.
  if (builtin_takes_operand (node))
    {
      /* An operand is expanded as a line of its own, within this one.  */
      if (expansion_too_deep (state, node, s.call_line))
        return false;
      state->traditional_output.current
        = state->traditional_output.base + s.name_start;
      push_builtin_operator (state, node,
                             argument_of (state, s.boundaries.data (), 1));
      return true;
    }
  macro_def *macro = node->value.macro;
  macro->used = 1;
  // A call with empty parentheses to a macro without parameters counts as zero arguments: with
  // name_start 10 only the ')' sits at offset 10, the length is 11, and 11 - 1 equals the first
  // boundary.
  if (macro->param_count == 0 && s.argument_count == 1
      && output_length (state) - 1 == s.boundaries[0])
    s.argument_count = 0;
  if (!check_argument_count (state, macro, node, s.argument_count))
    return false;
  std::vector<size_t> boundaries = s.boundaries;
  push_expansion (state, node, boundaries.data ());
  // The output is rewound only after push_expansion has copied the arguments out of it.
  state->traditional_output.current
    = state->traditional_output.base + s.name_start;
  return true;
}

} // namespace

namespace {

bool
only_blanks_before (const input_buffer *buffer, const unsigned char *p)
{
  // A '#' starts a directive only when every byte before it on the line is blank.
  for (const unsigned char *q = buffer->line_base; q < p; q++)
    if (!is_blank (*q))
      return false;
  return true;
}

const unsigned char *
skip_blanks_and_comments (const unsigned char *p)
{
  // Skips blanks and block comments closed before the line's newline; an unclosed comment stops
  // the skip at its '/'. The newline bounds every search, so the text must end in one.
  for (;;)
    {
      while (is_blank (*p))
        p++;
      if (p[0] != '/' || p[1] != '*')
        return p;
      const unsigned char *end = p + 2;
      while (*end != '\n' && !(end[0] == '*' && end[1] == '/'))
        end++;
      if (*end == '\n')
        return p;
      p = end + 2;
    }
}

/* '#' at CUR - 1 begins a line: runs the directive when one follows and
   returns true; false leaves the '#' as text.  */
bool
scan_directive (scan &s, const unsigned char *cur)
{
  preprocessor_state *state = s.state;
  input_buffer *buffer = state->current_buffer;
  bool assembler = state->settings.language == lang_asm;
  const unsigned char *p = skip_blanks_and_comments (cur);
  // A '#' with nothing after it is a null directive: the scan moves past the newline and the next
  // line will be fetched.
  if (*p == '\n')
    {
      buffer->cursor = const_cast<unsigned char *> (p + 1);
      buffer->need_line = true;
      advance_source_line (state, 0);
      return true;
    }
  bool directive;
  // In assembler a digit or other character after '#' leaves the line as text and a name makes a
  // directive only when it is a known directive name; in other languages every such line is a
  // directive.
  if (*p >= '0' && *p <= '9')
    directive = !assembler;
  else if (starts_name (state, *p))
    {
      const unsigned char *end = p;
      while (is_name_char (*end))
        end++;
      ident_node *node = lookup_identifier (state, p, (unsigned) (end - p));
      directive = (node->flags & IDF_DIRECTIVE) || !assembler;
    }
  else
    directive = !assembler;
  if (!directive)
    return false;
  // A directive ends argument collection, so a pending call is reported as unterminated.
  if (s.lexer_state == 2)
    report_unterminated_call (s);
  buffer->cursor = const_cast<unsigned char *> (p);
  // The flag passed is true when the '#' is not the first byte of the line.
  dispatch_directive (state, cur - 1 != buffer->line_base);
  return true;
}

/* A name at CUR - 1 (its first byte copied); returns the cursor after it,
   in a new context when an expansion was pushed.  */
const unsigned char *
scan_name (scan &s, const unsigned char *cur)
{
  preprocessor_state *state = s.state;
  size_t start = output_length (state) - 1;
  ident_node *node = trad_read_name (state, &cur);
  // While defining, a parameter name is taken out of the output and the text before it closed as a
  // block carrying the parameter's index.
  if (s.defining && node_type (node) == NODE_MACRO_PARAMETER)
    {
      state->traditional_output.current -= node->length;
      trad_save_replacement_block (state, s.defining,
                                   (unsigned) node->value.parameter_index);
      return cur;
    }
  int before = s.lexer_state;
  // A name ends states 1, 3 and 6: a pending function-like name without '(' stays text, while a
  // name after defined or after '#name' is still judged by the earlier state and left unexpanded.
  if (before == 1 || before == 3 || before == 6)
    s.lexer_state = 0;
  // A name right after '#' in an #if moves to state 6 and is not expanded.
  if (before == 5)
    {
      s.lexer_state = 6;
      return cur;
    }
  if (state->in_if_expression && node == state->node_defined)
    {
      s.lexer_state = 3;
      return cur;
    }
  if ((before != 0 && before != 1) || state->expansion_blocked
      || !node_is_macro_p (node))
    return cur;
  bool builtin = node_type (node) == NODE_BUILTIN_MACRO;
  if (!builtin && !node->value.macro)
    return cur;
  // Function-like macros and operand built-ins wait for '('; the name stays in the output until
  // one arrives.
  if (builtin_takes_operand (node)
      || (!builtin && node->value.macro->function_like))
    {
      s.lexer_state = 1;
      s.invoked = node;
      s.param_count = builtin ? 1 : node->value.macro->param_count;
      s.boundaries.assign (s.param_count + 1, 0);
      s.name_start = start;
      s.call_line = state->location_maps->highest_line;
      return cur;
    }
  if (trad_detects_recursion (state, node))
    return cur;
  // An object-like macro's name is removed from the output and its text pushed; the loop goes on
  // from the new context's cursor.
  state->traditional_output.current = state->traditional_output.base + start;
  state->current_context->cursor.text = cur;
  trad_push_macro_text (state, node);
  return state->current_context->cursor.text;
}

/* A newline at CUR - 1; returns true when the scan ends, else *CUR is
   where it goes on.  */
bool
scan_newline (scan &s, const unsigned char **cur)
{
  preprocessor_state *state = s.state;
  // The newline just output is removed again.
  state->traditional_output.current--;
  // The end of pushed text pops its context and the scan resumes in the outer one.
  if (!in_base_context (state))
    {
      _cpp_pop_context (state);
      *cur = state->current_context->cursor.text;
      return false;
    }
  input_buffer *buffer = state->current_buffer;
  buffer->cursor = const_cast<unsigned char *> (*cur);
  // A continuing scan stops at the newline and leaves the line's bookkeeping to its caller.
  if (s.continuing)
    return true;
  buffer->need_line = true;
  // The source line advances except when the newline read is the one at the buffer's limit.
  if (*cur - 1 != buffer->limit)
    advance_source_line (state, 0);
  // Only a pending call, awaiting '(' or collecting arguments, carries the scan onto the next
  // line; in a directive no further line is fetched, and a collecting call is then reported
  // unterminated.
  if (s.lexer_state != 1 && s.lexer_state != 2)
    return true;
  bool more = false;
  if (!state->directive_mode)
    {
      unsigned char saved = state->reading_macro_args;
      state->reading_macro_args = 1;
      more = fetch_fresh_line (state);
      state->reading_macro_args = saved;
    }
  if (!more)
    {
      if (s.lexer_state == 2)
        report_unterminated_call (s);
      return true;
    }
  // A newline is kept after a name awaiting '(' and is rewound away if the call goes ahead; inside
  // arguments a space stands for it.
  output_byte (state, s.lexer_state == 1 ? '\n' : ' ');
  buffer = state->current_buffer;
  *cur = buffer->cursor;
  state->current_context->limit.text = buffer->limit;
  return false;
}

/* Whether output offset AT is where the replacement of the definition
   being parsed begins.  */
bool
starts_replacement (const preprocessor_state *state, size_t at)
{
  // True only at the very start of the body, before any block has been saved.
  const auto &out = state->traditional_output;
  return at == out.definition_start
         && vec_safe_is_empty (out.definition_blocks);
}

} // namespace

bool
trad_expand_line (preprocessor_state *state, macro_def *defining,
                  bool continuing)
{
  // Scans one logical line into the output, expanding macros as text. Returns false when the line
  // was a directive, already run, and true otherwise. With CONTINUING the output is appended to
  // and the scan stops at the newline; otherwise the output starts afresh. DEFINING makes
  // parameter names cut replacement blocks and lets names inside quotes be examined.
  input_buffer *buffer = state->current_buffer;
  /* The rest of a directive line is empty when the lexer has already
     taken its end (a '#' followed only by null bytes).  */
  if (continuing && buffer->need_line)
    {
      output_room (state, 4);
      return true;
    }
  expansion_context *context = state->current_context;
  context->cursor.text = buffer->cursor;
  context->limit.text = buffer->limit;
  if (!continuing)
    {
      output_room (state, 4);
      state->traditional_output.current = state->traditional_output.base;
      state->traditional_output.first_line = state->location_maps->highest_line;
    }
  scan s;
  s.state = state;
  s.defining = defining;
  s.continuing = continuing;
  s.header_name = state->angled_header_mode != 0;

  const unsigned char *cur = context->cursor.text;
  for (;;)
    {
      buffer = state->current_buffer;
      // Line notes are processed only on a fresh line read straight from a file buffer with no
      // overlay, once the cursor reaches the next note.
      if (!continuing && !state->overlaid_buffer && in_base_context (state)
          && buffer->note_index < buffer->note_count
          && cur >= buffer->notes[buffer->note_index].position)
        {
          buffer->cursor = const_cast<unsigned char *> (cur);
          _cpp_process_line_notes (state, false);
        }
      unsigned char c = *cur++;
      // Every byte is output first; the cases below may take it back or replace it.
      output_byte (state, c);
      if (is_blank (c))
        {
          /* Blanks after a dropped comment that began the replacement
             (one over several lines, which the definition parser does
             not skip) are not part of it either.  */
          if (defining
              && starts_replacement (state, output_length (state) - 1))
            state->traditional_output.current--;
          continue;
        }
      bool ordinary = false;
      switch (c)
        {
        case '\n':
          if (scan_newline (s, &cur))
            return true;
          break;
        case '"':
        case '\'':
          // Quotes toggle only on the matching character; the backslash case copies an escaped
          // quote in one step so it never toggles.
          if (!s.quote)
            s.quote = c;
          else if (s.quote == c)
            s.quote = 0;
          break;
        case '<':
          // In header-name mode a '<' opens a quote that only '>' closes.
          if (s.header_name && !s.quote)
            s.quote = '>';
          else
            ordinary = true;
          break;
        case '>':
          if (s.quote == '>')
            s.quote = 0;
          else
            ordinary = true;
          break;
        case '\\':
          if (*cur == '"' || *cur == '\'' || *cur == '\\')
            output_byte (state, *cur++);
          else
            ordinary = true;
          break;
        case '/':
          if (*cur == '*' && !s.quote)
            cur = trad_pass_comment (state, cur, defining != nullptr);
          else
            ordinary = true;
          break;
        case '#':
          // In the file buffer, outside directives and quotes, a '#' with only blanks before it
          // may start a directive; when it does the line is finished.
          if (in_base_context (state) && !state->directive_mode
              && !s.quote && only_blanks_before (buffer, cur - 1)
              && scan_directive (s, cur))
            return false;
          ordinary = true;
          // In an #if expression a '#' that is not a directive enters state 5.
          if (state->in_if_expression)
            {
              s.lexer_state = 5;
              ordinary = false;
            }
          break;
        case '(':
          if (s.quote)
            {
              ordinary = true;
              break;
            }
          s.depth++;
          // The '(' after a function-like name starts the call: the output is rewound to the name,
          // dropping it and the '(', and collection begins at depth 1. When recursion is detected
          // the name stays as text.
          if (s.lexer_state == 1)
            {
              if (trad_detects_recursion (state, s.invoked))
                s.lexer_state = 0;
              else
                {
                  state->traditional_output.current
                    = state->traditional_output.base + s.name_start;
                  s.boundaries[0] = s.name_start;
                  s.depth = 1;
                  s.argument_count = 0;
                  s.lexer_state = 2;
                }
            }
          else if (s.lexer_state == 3)
            s.lexer_state = 4;
          else if (s.lexer_state == 6)
            s.lexer_state = 7;
          break;
        case ',':
          // Only a comma at the call's own depth separates arguments.
          if (!s.quote && s.lexer_state == 2 && s.depth == 1)
            {
              s.argument_count++;
              if (s.argument_count <= s.param_count)
                s.boundaries[s.argument_count] = output_length (state);
            }
          else
            ordinary = true;
          break;
        case ')':
          if (s.quote)
            {
              ordinary = true;
              break;
            }
          s.depth--;
          // The ')' that closes the call finishes it; when a context was pushed the scan moves to
          // its text.
          if (s.lexer_state == 2 && s.depth == 0)
            {
              state->current_context->cursor.text = cur;
              if (finish_call (s))
                cur = state->current_context->cursor.text;
            }
          else if (s.lexer_state == 4 || s.lexer_state == 7)
            s.lexer_state = 0;
          break;
        default:
          // Names are examined outside quotes, inside them only while defining, and never in a
          // skipped block.
          if (starts_name (state, c) && (!s.quote || defining)
              && !state->skipping_block)
            cur = scan_name (s, cur);
          else
            ordinary = true;
          break;
        }
      if (ordinary)
        {
          // Any other byte clears guard_candidate_open outside directives, ends a possible header
          // name, and ends states 3, 5 and 6.
          if (!state->directive_mode)
            state->guard_candidate_open = false;
          s.header_name = false;
          if (s.lexer_state == 3 || s.lexer_state == 5 || s.lexer_state == 6)
            s.lexer_state = 0;
        }
    }
}

bool
trad_fetch_line (preprocessor_state *state)
{
  // Produces the next line of output, skipping directive lines and lines in skipped blocks. At the
  // end of input the buffer is left and false returned; otherwise the result is whether a buffer
  // remains.
  set_expansion_floor (state);
  for (;;)
    {
      input_buffer *buffer = state->current_buffer;
      if (buffer->need_line && !fetch_fresh_line (state))
        {
          leave_buffer (state);
          return false;
        }
      if (trad_expand_line (state, nullptr, false) && !state->skipping_block)
        return state->current_buffer != nullptr;
    }
}

void
trad_overlay_text (preprocessor_state *state, const unsigned char *text,
                   size_t length)
{
  // Points the current buffer at TEXT, saving its cursor, limit and next line in
  // traditional_output. Only one set is saved, so a nested overlay must keep the outer set itself,
  // as push_builtin_operator does; trad_restore_buffer undoes the overlay.
  input_buffer *buffer = state->current_buffer;
  auto &out = state->traditional_output;
  out.saved_cursor = buffer->cursor;
  out.saved_limit = buffer->limit;
  out.saved_next_line = buffer->next_line;
  state->overlaid_buffer = buffer;
  buffer->cursor = buffer->line_base = const_cast<unsigned char *> (text);
  buffer->limit = const_cast<unsigned char *> (text + length);
  buffer->need_line = false;
}

void
trad_restore_buffer (preprocessor_state *state)
{
  // Does nothing without an overlay. The line base returns to the saved next line and need_line is
  // set, so the following read fetches a fresh line.
  input_buffer *buffer = state->overlaid_buffer;
  if (!buffer)
    return;
  auto &out = state->traditional_output;
  buffer->cursor = const_cast<unsigned char *> (out.saved_cursor);
  buffer->limit = const_cast<unsigned char *> (out.saved_limit);
  buffer->line_base = const_cast<unsigned char *> (out.saved_next_line);
  buffer->need_line = true;
  state->overlaid_buffer = nullptr;
}

void
trad_next_source_line (preprocessor_state *state, const unsigned char *after)
{
  // As in scan_newline, the line count advances unless AFTER follows the newline at the buffer's
  // limit.
  if (after - 1 != state->current_buffer->limit)
    advance_source_line (state, 0);
}

void
trad_pass_line_notes (preprocessor_state *state)
{
  input_buffer *buffer = state->current_buffer;
  unsigned char *cursor = buffer->cursor;
  /* The note after the line's newline only ends the list.  */
  buffer->cursor = cursor - 1;
  _cpp_process_line_notes (state, false);
  // The cursor is put back once the notes are processed.
  buffer->cursor = cursor;
}

void
trad_finish_definition_line (preprocessor_state *state)
{
  input_buffer *buffer = state->current_buffer;
  /* The lexer met the end of the line and started the next one.  */
  if (buffer->need_line)
    return;
  // When the directive's rest has not been consumed it is scanned with expansion blocked only to
  // pass it, and its output is discarded by the rewind.
  if (buffer->cursor[-1] != '\n' || buffer->cursor == buffer->line_base)
    {
      size_t keep = output_length (state);
      state->expansion_blocked++;
      trad_expand_line (state, nullptr, true);
      state->expansion_blocked--;
      state->traditional_output.current = state->traditional_output.base + keep;
    }
  trad_pass_line_notes (state);
  trad_next_source_line (state, buffer->cursor);
}

void
trad_save_replacement_block (preprocessor_state *state, macro_def *macro,
                             unsigned argument_index)
{
  // Closes the text written since definition_start as one block with ARGUMENT_INDEX, zero-padded
  // to a multiple of eight bytes in the layout read_block expects, then rewinds the output so the
  // next block starts empty. Five bytes of text take 16 bytes.
  auto &out = state->traditional_output;
  unsigned char *text = out.base + out.definition_start;
  size_t length = output_length (state) - out.definition_start;
  size_t size = (length + TRAD_BLOCK_HEADER + 7) & ~(size_t) 7;
  vec_safe_reserve (out.definition_blocks, (unsigned) size);
  unsigned char *block
      = out.definition_blocks->address () + out.definition_blocks->used;
  out.definition_blocks->used += (uint32_t) size;
  memset (block, 0, size);
  uint32_t length32 = (uint32_t) length;
  uint16_t index16 = (uint16_t) argument_index;
  memcpy (block, &length32, sizeof length32);
  memcpy (block + 4, &index16, sizeof index16);
  memcpy (block + TRAD_BLOCK_HEADER, text, length);
  out.current = text;
  (void) macro;
}

macro_def *
trad_parse_definition (preprocessor_state *state, ident_node *)
{
  // Parses a traditional #define from just after the macro name. A '(' right at the cursor makes
  // the macro function-like; with a blank before it the macro is object-like.
  input_buffer *buffer = state->current_buffer;
  // Room for the rest of the line plus slack is reserved up front.
  output_room (state, (size_t) (buffer->limit - buffer->cursor) + 3);
  const unsigned char *p = buffer->cursor;
  unsigned count = 0;
  bool function_like = *p == '(';
  if (function_like)
    {
      p = skip_blanks_and_comments (p + 1);
      bool ok = true;
      if (*p == ')')
        p++;
      else
        for (;;)
          {
            p = skip_blanks_and_comments (p);
            if (!starts_name (state, *p))
              {
                ok = false;
                break;
              }
            const unsigned char *end = p;
            while (is_name_char (*end)
                   || (*end == '$' && state->settings.dollar_in_identifiers))
              end++;
            ident_node *node
              = lookup_identifier (state, p, (unsigned) (end - p));
            // On a rejected parameter the parameters saved so far are restored and no macro is
            // made.
            if (!macro_save_parameter (state, count, node, node))
              {
                macro_restore_parameters (state, count);
                return nullptr;
              }
            count++;
            p = skip_blanks_and_comments (end);
            if (*p == ')')
              {
                p++;
                break;
              }
            if (*p != ',')
              {
                ok = false;
                break;
              }
            p++;
          }
      // On a malformed list the rest of the line is scanned with expansion blocked just to pass
      // it, its output discarded, and no macro made.
      if (!ok)
        {
          issue_diagnostic (state, DL_ERROR,
                            "syntax error in macro parameter list");
          buffer->cursor = const_cast<unsigned char *> (p);
          state->expansion_blocked++;
          size_t keep = output_length (state);
          trad_expand_line (state, nullptr, true);
          state->traditional_output.current
            = state->traditional_output.base + keep;
          state->expansion_blocked--;
          macro_restore_parameters (state, count);
          return nullptr;
        }
    }
  ident_node **params = reinterpret_cast<ident_node **> (
    pool_commit_copy (state, count * sizeof (ident_node *)));

  // Leading comments are skipped only when comments are dropped in macros; leading blanks always
  // are.
  p = state->settings.drop_comments_in_macros ? skip_blanks_and_comments (p)
                                              : p;
  while (is_blank (*p))
    p++;
  buffer->cursor = const_cast<unsigned char *> (p);
  auto &out = state->traditional_output;
  vec_safe_truncate (out.definition_blocks, 0);
  out.definition_start = output_length (state);
  macro_def scratch;
  macro_def_init (state, MACRO_KIND_TRADITIONAL, &scratch);
  scratch.first.params = params;
  scratch.param_count = (uint16_t) count;
  scratch.function_like = function_like;
  state->expansion_blocked++;
  // The body is scanned with a scratch definition, so parameter names cut blocks through
  // scan_name; the saved parameters are restored afterwards.
  trad_expand_line (state, &scratch, true);
  state->expansion_blocked--;
  macro_restore_parameters (state, count);

  // Trailing white space is not part of the body.
  while (out.current > out.base + out.definition_start
         && is_white (out.current[-1]))
    out.current--;

  macro_def *macro = reinterpret_cast<macro_def *> (
    pool_aligned_reserve (state, sizeof (macro_def)));
  *macro = scratch;
  // With parameters the final text is closed as a block with index 0, and COUNT becomes the total
  // bytes of all blocks, copied into the pool.
  if (count)
    {
      trad_save_replacement_block (state, macro, 0);
      unsigned blocks = out.definition_blocks->length ();
      unsigned char *text = pool_aligned_reserve (state, blocks);
      memcpy (text, out.definition_blocks->address (), blocks);
      macro->replacement.text = text;
      macro->count = (uint32_t) blocks;
    }
  else
    {
      // Without parameters the body is copied with a newline after it, which COUNT excludes;
      // pushing the macro relies on that newline.
      size_t length = output_length (state) - out.definition_start;
      unsigned char *text = scratch_reserve (state, length + 1);
      memcpy (text, out.base + out.definition_start, length);
      text[length] = '\n';
      macro->replacement.text = text;
      macro->count = (uint32_t) length;
    }
  // The output is rewound so the definition leaves nothing in it.
  out.current = out.base + out.definition_start;
  return macro;
}
