/* Bidirectional controls: every embedding, override, isolate, their
   terminators and the marks met in an identifier, comment or literal are
   classified, may be reported at once, and are tracked on a stack of open
   contexts; when the unit ends, the contexts still open are reported as
   unpaired, each range captioned with the control that opened it.  */
#include "libvesk/buffer.h"
#include "libvesk/errors.h"
#include "libvesk/lex.h"
#include "locations/line-map.h"
#include "locations/ranged-location.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/char-class.h"

#include <cstdlib>
#include <cstring>

namespace {

enum : uint8_t
{
  FRAME_CLOSED_BY_PDF = 1,
  FRAME_FROM_ESCAPE = 2
};

// One open context: where its opening control was, that control's kind (a bidi_control_kind stored
// as an integer), and the flags above.
struct bidi_frame
{
  location_id location;
  uint32_t kind;
  uint8_t flags;
};

enum
{
  // Frames 0 to 15 live inline in the stack; frame 16 and above live in heap[i - 16].
  BIDI_INLINE_FRAMES = 16
};

/* One stack for the whole process: 16 frames inline, the rest on the
   heap, freed at exit.  */
struct bidi_context_stack
{
  // Number of open contexts. Popping only lowers it, so the heap part is never shrunk and is
  // reused by later units.
  unsigned count = 0;
  bidi_frame inline_frames[BIDI_INLINE_FRAMES];
  unsigned heap_capacity = 0;
  bidi_frame *heap = nullptr;

  ~bidi_context_stack () { free (heap); }

  bidi_frame &at (unsigned i)
  {
    return i < BIDI_INLINE_FRAMES ? inline_frames[i]
                                  : heap[i - BIDI_INLINE_FRAMES];
  }
  // The heap grows only when every inline frame and every heap slot is taken. With count 16 and
  // capacity 0 it gets 16 slots, and with count 32 it doubles to 32.
  void push (const bidi_frame &frame)
  {
    if (count >= BIDI_INLINE_FRAMES
        && count - BIDI_INLINE_FRAMES == heap_capacity)
      {
        heap_capacity = heap_capacity ? heap_capacity * 2 : 16;
        heap = static_cast<bidi_frame *> (
          realloc_or_exit (heap, heap_capacity * sizeof (bidi_frame)));
      }
    at (count++) = frame;
  }
  // Null when no context is open.
  bidi_frame *innermost () { return count ? &at (count - 1) : nullptr; }
};

// Process-wide, not per state. What is open stays open between calls until check_bidi_unclosed or
// bidi_stack_clear empties it.
bidi_context_stack bidi_stack;

// The control kind that would close FRAME.
bidi_control_kind
expected_closer (const bidi_frame &frame)
{
  return frame.flags & FRAME_CLOSED_BY_PDF ? BIDI_PDF : BIDI_PDI;
}

// BIDI_NONE when nothing is open, so no PDF or PDI counts as closing a context then.
bidi_control_kind
current_closer (void)
{
  bidi_frame *frame = bidi_stack.innermost ();
  return frame ? expected_closer (*frame) : BIDI_NONE;
}

// A row of the exact, upper-case names that classify_bidi_name accepts inside \N{...}.
struct named_control
{
  const char *name;
  bidi_control_kind kind;
};

const named_control named_controls[] = {
  { "LEFT-TO-RIGHT MARK", BIDI_LRM },
  { "LEFT-TO-RIGHT EMBEDDING", BIDI_LRE },
  { "LEFT-TO-RIGHT OVERRIDE", BIDI_LRO },
  { "LEFT-TO-RIGHT ISOLATE", BIDI_LRI },
  { "RIGHT-TO-LEFT MARK", BIDI_RLM },
  { "RIGHT-TO-LEFT EMBEDDING", BIDI_RLE },
  { "RIGHT-TO-LEFT OVERRIDE", BIDI_RLO },
  { "RIGHT-TO-LEFT ISOLATE", BIDI_RLI },
  { "POP DIRECTIONAL FORMATTING", BIDI_PDF },
  { "POP DIRECTIONAL ISOLATE", BIDI_PDI },
  { "FIRST STRONG ISOLATE", BIDI_FSI },
};

/* The kind of the four hexadecimal digits 20XY at P.  */
bidi_control_kind
classify_20xx (const unsigned char *p)
{
  // Only 202X, 206X and 200X can name a control. The last digit goes through char_upper_map, so
  // "202e" and "202E" both give BIDI_RLO; "2066" gives BIDI_LRI and "200F" gives BIDI_RLM.
  if (p[0] != '2' || p[1] != '0'
      || (p[2] != '2' && p[2] != '6' && p[2] != '0'))
    return BIDI_NONE;
  unsigned char last = char_upper_map[p[3]];
  if (p[2] == '2')
    switch (last)
      {
      case 'A':
        return BIDI_LRE;
      case 'B':
        return BIDI_RLE;
      case 'C':
        return BIDI_PDF;
      case 'D':
        return BIDI_LRO;
      case 'E':
        return BIDI_RLO;
      default:
        return BIDI_NONE;
      }
  if (p[2] == '6')
    switch (last)
      {
      case '6':
        return BIDI_LRI;
      case '7':
        return BIDI_RLI;
      case '8':
        return BIDI_FSI;
      case '9':
        return BIDI_PDI;
      default:
        return BIDI_NONE;
      }
  return last == 'E' ? BIDI_LRM : last == 'F' ? BIDI_RLM : BIDI_NONE;
}

/* The caption of an unpaired-context report: the end of the context for
   range 0, the control that opened frame I - 1 for range I.  */
class bidi_range_label : public span_caption
{
public:
  char *text_for_range (int index, bool *caller_frees) const override
  {
    *caller_frees = false;
    const char *text
      = index == 0 ? "end of bidirectional context"
                   : bidi_to_str ((bidi_control_kind) bidi_stack
                                    .at ((unsigned) index - 1)
                                    .kind);
    return const_cast<char *> (text);
  }
};

} // namespace

unsigned
bidi_stack_depth (void)
{
  return bidi_stack.count;
}

void
bidi_stack_clear (void)
{
  bidi_stack.count = 0;
}

// Columns are 1-based from the current line's start. A control 4 bytes past line_base with N = 3
// covers columns 5 to 7 and gives a combined range; a single column (N = 1) gives a plain
// location.
location_id
byte_range_location (preprocessor_state *state, const unsigned char *position,
                     size_t n)
{
  const input_buffer *buffer = state->current_buffer;
  line_map_set *maps = state->location_maps;
  uint32_t column = (uint32_t) (position - buffer->line_base + 1);
  location_id start = line_map_set_column_location (maps, column);
  location_id finish
    = line_map_set_column_location (maps, column + (uint32_t) n - 1);
  if (start == finish)
    return start;
  return line_map_set_combine (maps, start, { start, finish }, nullptr, 0);
}

bidi_classified
classify_bidi_utf8 (preprocessor_state *state, const unsigned char *position)
{
  // END is three bytes on whether or not a control was found, and the location stays 0 unless one
  // was.
  bidi_classified result = { BIDI_NONE, 0, position + 3 };
  /* The third byte is read only after a second that can start a control,
     so a lead byte at the end of the line never reads past its newline.  */
  unsigned char second = position[1];
  if (second != 0x80 && second != 0x81)
    return result;
  unsigned char third = position[2];
  if (second == 0x80)
    switch (third)
      {
      case 0x8E:
        result.kind = BIDI_LRM;
        break;
      case 0x8F:
        result.kind = BIDI_RLM;
        break;
      case 0xAA:
        result.kind = BIDI_LRE;
        break;
      case 0xAB:
        result.kind = BIDI_RLE;
        break;
      case 0xAC:
        result.kind = BIDI_PDF;
        break;
      case 0xAD:
        result.kind = BIDI_LRO;
        break;
      case 0xAE:
        result.kind = BIDI_RLO;
        break;
      default:
        break;
      }
  else if (second == 0x81 && third >= 0xA6 && third <= 0xA9)
    {
      // Indexed by third - 0xA6, so 0xA6 gives LRI and 0xA9 gives PDI.
      static const bidi_control_kind isolates[]
        = { BIDI_LRI, BIDI_RLI, BIDI_FSI, BIDI_PDI };
      result.kind = isolates[third - 0xA6];
    }
  if (result.kind != BIDI_NONE)
    result.location = byte_range_location (state, position, 3);
  return result;
}

// TEXT follows the 'u' or 'U'. END tells the caller how far the escape reaches, and the location
// is left for the caller to fill in.
bidi_classified
classify_bidi_ucn (const unsigned char *text, bool long_form)
{
  bidi_classified result = { BIDI_NONE, 0, text };
  const unsigned char *p = text;
  if (!long_form && p[0] == '{')
    {
      for (p++; *p == '0'; p++)
        ;
      if (p[0] != '2' || p[1] != '0' || !char_class_p (p[2], CC_XDIGIT)
          || !char_class_p (p[3], CC_XDIGIT) || p[4] != '}')
        return result;
      result.kind = classify_20xx (p);
      result.end = p + 5;
      return result;
    }
  if (long_form)
    {
      for (int i = 0; i < 4; i++)
        if (*p++ != '0')
          return result;
    }
  result.kind = classify_20xx (p);
  result.end = p + 4;
  return result;
}

// BRACE points at the '{' after "\N". A row matches only when its whole name is followed at once
// by '}'; rows are tried in table order and the first full match wins.
bidi_classified
classify_bidi_name (preprocessor_state *state, const unsigned char *brace)
{
  bidi_classified result = { BIDI_NONE, 0, brace };
  for (const named_control &row : named_controls)
    {
      size_t n = 0;
      while (row.name[n] && brace[n + 1] == (unsigned char) row.name[n])
        n++;
      if (!row.name[n] && brace[n + 1] == '}')
        {
          result.kind = row.kind;
          result.end = brace + n + 2;
          // The range starts at the backslash, two bytes before the brace. For example,
          // \N{LEFT-TO-RIGHT MARK} has n = 18, END at brace + 20, and a range of 22 bytes.
          result.location
            = byte_range_location (state, brace - 2, result.end - (brace - 2));
          return result;
        }
    }
  return result;
}

const char *
bidi_to_str (bidi_control_kind kind)
{
  // Indexed by the kind value. Slot 0 belongs to BIDI_NONE and is never returned because of the
  // range check below.
  static const char *const names[] = {
    nullptr,
    "U+202A (LEFT-TO-RIGHT EMBEDDING)",
    "U+202B (RIGHT-TO-LEFT EMBEDDING)",
    "U+202D (LEFT-TO-RIGHT OVERRIDE)",
    "U+202E (RIGHT-TO-LEFT OVERRIDE)",
    "U+2066 (LEFT-TO-RIGHT ISOLATE)",
    "U+2067 (RIGHT-TO-LEFT ISOLATE)",
    "U+2068 (FIRST STRONG ISOLATE)",
    "U+202C (POP DIRECTIONAL FORMATTING)",
    "U+2069 (POP DIRECTIONAL ISOLATE)",
    "U+200E (LEFT-TO-RIGHT MARK)",
    "U+200F (RIGHT-TO-LEFT MARK)",
  };
  // An out-of-range kind is reported as an internal failure, and an empty name is returned so the
  // caller's message still prints.
  if (kind <= BIDI_NONE || kind > BIDI_RLM)
    {
      report_internal_assertion_failure ("libvesk/lex", __LINE__, "to_str");
      return "";
    }
  return names[kind];
}

void
bidi_on_char (bidi_control_kind kind, bool escape, location_id location)
{
  switch (kind)
    {
    case BIDI_LRE:
    case BIDI_RLE:
    case BIDI_LRO:
    case BIDI_RLO:
    case BIDI_LRI:
    case BIDI_RLI:
    case BIDI_FSI:
      {
        // Kinds up to BIDI_RLO are the embeddings and overrides, which expect a PDF.
        uint8_t flags = (kind <= BIDI_RLO ? FRAME_CLOSED_BY_PDF : 0)
                        | (escape ? FRAME_FROM_ESCAPE : 0);
        bidi_stack.push ({ location, (uint32_t) kind, flags });
        return;
      }
    case BIDI_PDF:
      // A PDF closes only an innermost embedding or override. Met inside an isolate, or with
      // nothing open, it changes nothing.
      if (current_closer () == BIDI_PDF)
        bidi_stack.count--;
      return;
    case BIDI_PDI:
      // A PDI closes the innermost isolate and every embedding or override opened inside it. With
      // [LRI, RLE, LRO] open, the scan stops at index 0 and the stack becomes empty. A PDI with no
      // isolate open is ignored.
      for (unsigned i = bidi_stack.count; i-- > 0;)
        if (expected_closer (bidi_stack.at (i)) == BIDI_PDI)
          {
            bidi_stack.count = i;
            return;
          }
      return;
    case BIDI_LRM:
    case BIDI_RLM:
    case BIDI_NONE:
      return;
    default:
      report_internal_assertion_failure ("libvesk/lex", __LINE__, "on_char");
    }
}

void
check_bidi_char (preprocessor_state *state, bidi_control_kind kind,
                 bool escape, location_id location)
{
  // Bit 1 asks for unpaired reports, bit 2 for a report of every control, and bit 4 extends the
  // reports to escapes. With neither bit 1 nor bit 2 set, the control is only tracked.
  unsigned mode = state->settings.bidi_warning_mode;
  bool unpaired = mode & 1, any = mode & 2, escapes = mode & 4;
  if (!unpaired && !any)
    {
      bidi_on_char (kind, escape, location);
      return;
    }
  ranged_location where;
  ranged_location_init (&where, state->location_maps, location, nullptr);
  where.escape_source = true;
  // Read before bidi_on_char runs at the end, so the reports see the contexts as they were before
  // this control.
  bidi_frame *innermost = bidi_stack.innermost ();
  if (kind == current_closer ())
    {
      bool frame_escape = innermost->flags & FRAME_FROM_ESCAPE;
      // Only mode 5 (unpaired plus escapes) compares how the opener and the closer were written.
      // The second span underlines the opener.
      if (mode == 5 && escape != frame_escape)
        {
          ranged_location_push_span (&where, innermost->location,
                                     SPAN_UNDERLINE_ONLY, nullptr);
          issue_warning_at (state, WC_BIDIRECTIONAL, &where,
                            "UTF-8 vs UCN mismatch when closing a context "
                            "by \"%s\"",
                            bidi_to_str (kind));
        }
    }
  else if (any && (!escape || escapes))
    {
      // Reached by a PDF or PDI that does not close the innermost context, and by every opener and
      // mark.
      if (kind == BIDI_PDF || kind == BIDI_PDI)
        issue_warning_at (state, WC_BIDIRECTIONAL, &where,
                          "\"%s\" is closing an unopened context",
                          bidi_to_str (kind));
      else
        issue_warning_at (state, WC_BIDIRECTIONAL, &where,
                          "found problematic Unicode character \"%s\"",
                          bidi_to_str (kind));
    }
  ranged_location_release (&where);
  bidi_on_char (kind, escape, location);
}

void
check_bidi_unclosed (preprocessor_state *state, const unsigned char *position)
{
  unsigned mode = state->settings.bidi_warning_mode;
  bidi_frame *innermost = bidi_stack.innermost ();
  // Reported only when a context is open and unpaired reports are on. When the innermost context
  // came from an escape, bit 4 is also needed.
  if (innermost && (mode & 1)
      && (!(innermost->flags & FRAME_FROM_ESCAPE) || (mode & 4)))
    {
      const input_buffer *buffer = state->current_buffer;
      location_id end = line_map_set_column_location (
        state->location_maps, (uint32_t) (position - buffer->line_base));
      bidi_range_label label;
      ranged_location where;
      ranged_location_init (&where, state->location_maps, end, &label);
      where.escape_source = true;
      // One span per open context, outermost first, matching the caption indexes of
      // bidi_range_label.
      for (unsigned i = 0; i < bidi_stack.count; i++)
        ranged_location_push_span (&where, bidi_stack.at (i).location,
                                   SPAN_UNDERLINE_ONLY, &label);
      issue_warning_at (state, WC_BIDIRECTIONAL, &where,
                        bidi_stack.count > 1
                          ? "unpaired UTF-8 bidirectional control characters "
                            "detected"
                          : "unpaired UTF-8 bidirectional control character "
                            "detected");
      ranged_location_release (&where);
    }
  // Cleared whether or not anything was reported, so contexts never carry past the end of the
  // unit.
  bidi_stack.count = 0;
}

// LETTER is the character after the backslash: 'N', 'u' or 'U'. An 'N' not followed by '{' is not
// a named escape and is ignored.
void
check_bidi_escape (preprocessor_state *state, const unsigned char *letter)
{
  bidi_classified bidi;
  if (*letter == 'N')
    {
      if (letter[1] != '{')
        return;
      bidi = classify_bidi_name (state, letter + 1);
    }
  else
    {
      bidi = classify_bidi_ucn (letter + 1, *letter == 'U');
      if (bidi.kind != BIDI_NONE)
        bidi.location = byte_range_location (
          state, letter - 1, (size_t) (bidi.end - (letter - 1)));
    }
  if (bidi.kind != BIDI_NONE)
    check_bidi_char (state, bidi.kind, true, bidi.location);
}
