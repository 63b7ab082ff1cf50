/* Help listings of the option table.  Every option and every enum value list
   is printed once per process, however many sections select it; the marks
   live in the settings record so that a second section can say so.  Texts
   are built in fixed buffers and cut, never overrun, when too long.  */
#include "options/option-help.h"

#include <cctype>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "diagnostics/diagnostic.h"
#include "options/hooks.h"
#include "options/opts-common.h"
#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/vec.h"

// process_help_argument takes the first row whose name starts with the item, ignoring case, so
// this order settles abbreviations. For example, "p" picks params and "j" picks joined. The row
// with a null name ends the scan.
const help_class_row help_class_rows[] = {
  { "optimizers", option_class_optimizers },
  { "target", option_class_target },
  { "warnings", option_class_warnings },
  { "undocumented", option_undocumented },
  { "params", option_class_params },
  { "joined", option_takes_joined },
  { "separate", option_takes_separate },
  { "common", option_class_common },
  { nullptr, 0 },
};

namespace {

enum
{
  // LEFT_COLUMN is the minimum width of the option column. Help and state texts are cut at
  // HELP_BUFFER_SIZE bytes and the option column at RANGE_BUFFER_SIZE bytes.
  LEFT_COLUMN = 27,
  HELP_BUFFER_SIZE = 256,
  RANGE_BUFFER_SIZE = 128
};

/* A shown option whose argument values the target lists.  */
struct remembered_values
{
  // The option's index in option_table, whose text heads the printed list.
  size_t option_index;
  // Owned here and freed by print_target_values once the list has been printed.
  vec<const char *> *values;
};

/* Appends to BUFFER of SIZE bytes, cutting what does not fit.  */
void
append_text (char *buffer, size_t size, const char *format, ...)
  __attribute__ ((format (printf, 3, 4)));

// BUFFER must already hold a terminated string. When at most one byte is left, nothing is written;
// otherwise vsnprintf writes what fits and keeps the result terminated.
void
append_text (char *buffer, size_t size, const char *format, ...)
{
  size_t used = strlen (buffer);
  if (used + 1 >= size)
    return;
  va_list ap;
  va_start (ap, format);
  vsnprintf (buffer + used, size - used, format, ap);
  va_end (ap);
}

/* The help text of ROW as the listing shows it, in BUFFER when it has to be
   built; null when the row is left out.  */
const char *
help_text_of (const option_descriptor *row, uint32_t exclude, char *buffer)
{
  const char *help = row->help ();
  const option_descriptor *target = nullptr;
  if (row->alias_target < option_index_count
      && option_table[row->alias_target].help ())
    target = &option_table[row->alias_target];
  // The buffer is emptied first so that a non-empty buffer later shows the text was built here
  // rather than taken from the row.
  buffer[0] = '\0';
  if (!help)
    {
      // Rows without help are left out entirely when undocumented options are excluded. Otherwise
      // they get a stock sentence, or an alias sentence if the target has help. For example, a
      // target "-fbar" with positive argument "1" and no negative argument gives "Same as
      // -fbar1.".
      if (exclude & option_undocumented)
        return nullptr;
      if (!target)
        help = "This option lacks documentation.";
      else if (!row->alias_positive_argument ())
        snprintf (buffer, HELP_BUFFER_SIZE, "Same as %s.", target->text ());
      else if (!row->alias_negative_argument ())
        snprintf (buffer, HELP_BUFFER_SIZE, "Same as %s%s.", target->text (),
                  row->alias_positive_argument ());
      else
        snprintf (buffer, HELP_BUFFER_SIZE,
                  "Same as %s%s (or, in negated form, %s%s).", target->text (),
                  row->alias_positive_argument (), target->text (),
                  row->alias_negative_argument ());
    }
  else if (target)
    snprintf (buffer, HELP_BUFFER_SIZE, "%s  Same as %s.", help,
              target->text ());
  if (buffer[0])
    help = buffer;
  // The notice is added after any alias text, and the whole result is cut to HELP_BUFFER_SIZE
  // bytes. BUFFER must therefore hold that many bytes, since the full array is copied into it.
  if (row->warning_message ())
    {
      /* Built apart and copied back: the help may already be BUFFER.  */
      char joined[HELP_BUFFER_SIZE];
      snprintf (joined, sizeof joined, "%s  %s", help,
                "Uses of this option are diagnosed.");
      memcpy (buffer, joined, sizeof joined);
      help = buffer;
    }
  return help;
}

/* The names of the languages in FLAGS, for an option of none of the
   languages of the run.  */
void
append_available_languages (char *buffer, uint32_t flags)
{
  // Each set language bit adds its name, separated by commas. For example, bits 0 and 2 give
  // "[available in " followed by the two names and "]".
  append_text (buffer, HELP_BUFFER_SIZE, "[available in ");
  const char *separator = "";
  for (unsigned i = 0; i < option_language_count; i++)
    if (flags & (1u << i))
      {
        append_text (buffer, HELP_BUFFER_SIZE, "%s%s", separator,
                     option_language_name (i));
        separator = ", ";
      }
  append_text (buffer, HELP_BUFFER_SIZE, "]");
}

/* The current value of a joined option with a variable.  */
void
append_joined_value (char *buffer, const option_descriptor *row,
                     size_t index, option_settings *settings,
                     uint32_t language_mask)
{
  // A null string adds nothing. An enum shows its text only when a value flagged canonical
  // matches; otherwise it shows "[default]". Wide fields are read as 64 bits and shown as bytes;
  // all others are read as int.
  const void *field = option_field_address ((int) index, settings);
  if (row->variable_kind == option_var_string)
    {
      const char *text = *(const char *const *) field;
      if (text)
        append_text (buffer, HELP_BUFFER_SIZE, "%s", text);
    }
  else if (row->variable_kind == option_var_enum)
    {
      const option_enum_descriptor *e = &option_enum_descriptors[row->enum_index];
      const char *text;
      if (canonical_enum_text (e->values (), &text, e->getter (field),
                               language_mask))
        append_text (buffer, HELP_BUFFER_SIZE, "%s", text);
      else
        append_text (buffer, HELP_BUFFER_SIZE, "[default]");
    }
  else if (row->attributes & option_attr_wide)
    append_text (buffer, HELP_BUFFER_SIZE, "%llu bytes",
                 (unsigned long long) *(const int64_t *) field);
  else
    append_text (buffer, HELP_BUFFER_SIZE, "%i", *(const int *) field);
}

/* The state text that replaces the help when the listing is not quiet.  */
const char *
state_text_of (const option_descriptor *row, size_t index,
               size_t left_length, option_settings *settings,
               uint32_t language_mask, char *buffer)
{
  // The text starts with tabs: two when the left column is under LEFT_COLUMN + 2 characters, one
  // otherwise. For example, a left length of 20 gives "\t\t" and 40 gives "\t".
  strcpy (buffer, left_length < LEFT_COLUMN + 2 ? "\t\t" : "\t");
  bool joined = row->flags & option_takes_joined;
  bool has_field = option_field_address ((int) index, settings) != nullptr;
  uint32_t languages = row->flags & option_language_mask;
  // A field-backed row of languages outside the mask shows where it is available instead of a
  // value. A joined row shows its current value. Joined or deferred rows without that path show
  // only the tabs.
  if (has_field && row->variable_kind != option_var_deferred)
    {
      if (languages && !(languages & language_mask))
        {
          append_available_languages (buffer, languages);
          return buffer;
        }
      if (joined)
        {
          append_joined_value (buffer, row, index, settings, language_mask);
          return buffer;
        }
    }
  else if (joined || row->variable_kind == option_var_deferred)
    return buffer;
  // Aliases show their target plus any positive argument. Otherwise the flag state is shown:
  // positive is "[enabled]", zero is "[disabled]", and a negative state adds nothing.
  if (row->alias_target < option_index_count)
    append_text (buffer, HELP_BUFFER_SIZE, "%s%s",
                 option_table[row->alias_target].text (),
                 row->alias_positive_argument ()
                   ? row->alias_positive_argument () : "");
  else if (row->alias_target == option_index_ignored)
    append_text (buffer, HELP_BUFFER_SIZE, "[ignored]");
  else
    {
      int state = option_flag_state (index, language_mask, settings);
      if (state > 0)
        append_text (buffer, HELP_BUFFER_SIZE, "[enabled]");
      else if (state == 0)
        append_text (buffer, HELP_BUFFER_SIZE, "[disabled]");
    }
  return buffer;
}

bool
break_after_p (const char *text, size_t i)
{
  // Allows a break just after a '-' or '/' that follows a letter and is not followed by a space.
  // In "no-strict", the line can break after "no-".
  return (text[i] == '-' || text[i] == '/') && i > 0
         && isalpha ((unsigned char) text[i - 1]) && text[i + 1] != ' ';
}

}  // namespace

/* Prints LEFT and HELP in two columns, HELP cut into lines that fit.  */
void
wrap_help (const char *help, const char *left, size_t left_length,
           int columns)
{
  // The first line's room is COLUMNS minus 3 minus the wider of LEFT_LENGTH and LEFT_COLUMN. For
  // example, 80 columns with a 20-character left part gives 80 - 3 - 27 = 50.
  size_t first_width = left_length > LEFT_COLUMN ? left_length : LEFT_COLUMN;
  long room = (long) columns - 3 - (long) first_width;
  size_t remaining = strlen (help);
  do
    {
      if (room < 0)
        room = 0;
      size_t length = remaining;
      // Keeps the last break at or before the room; the scan stops once past the room with a break
      // found. With no break inside the room, the first later break is used, or the whole text if
      // there is none. For example, "aaa bbb" with room 4 prints "aaa".
      if (remaining > (size_t) room)
        for (size_t i = 0; help[i]; i++)
          {
            if (i >= (size_t) room && length != remaining)
              break;
            if (help[i] == ' ')
              length = i;
            else if (break_after_p (help, i))
              length = i + 1;
          }
      // The left text is padded to LEFT_COLUMN and printed only on the first line. Zeroing
      // LEFT_LENGTH turns later lines' left column into blanks.
      printf ("  %-*.*s %.*s\n", LEFT_COLUMN, (int) left_length, left,
              (int) length, help);
      left_length = 0;
      remaining -= length;
      help += length;
      // Spaces at a break are dropped so that a continuation line does not start with them.
      while (*help == ' ')
        {
          help++;
          remaining--;
        }
      // Continuation lines start after 2 + LEFT_COLUMN + 1 = 30 characters, so their room is
      // COLUMNS minus 30.
      room = (long) columns - 30;
    }
  while (remaining > 0);
}

namespace {

bool
qualifies_p (uint32_t flags, uint32_t include, uint32_t exclude, uint32_t any)
{
  // A row is wanted when it has every INCLUDE bit, or any ANY bit, and no EXCLUDE bit. Driver rows
  // then need a language, target or common class. When INCLUDE asks for common, rows limited to
  // some but not all languages are dropped.
  bool wanted = (include && (flags & include) == include) || (flags & any);
  if (!wanted || (flags & exclude))
    return false;
  uint32_t languages = flags & option_language_mask;
  if (flags & option_class_driver)
    return languages || (flags & (option_class_target | option_class_common));
  if ((include & option_class_common) && languages
      && languages != option_language_mask)
    return false;
  return true;
}

void
print_enum_lists (int columns, unsigned char *enum_marks)
{
  // Marks mean: 0 for not seen, 1 for used by a shown option but not yet printed, and 2 for
  // printed. Only lists at 1 that have a header are printed, wrapped at COLUMNS under a four-space
  // indent.
  for (unsigned e = 0; e < option_enum_descriptor_count; e++)
    {
      const option_enum_descriptor *d = &option_enum_descriptors[e];
      if (enum_marks[e] != 1 || !d->help_header ())
        continue;
      printf ("  %s\n    ", d->help_header ());
      size_t width = 4;
      bool first = true;
      for (const option_enum_value *v = d->values (); v->text (); v++)
        {
          size_t length = strlen (v->text ()) + (first ? 0 : 1);
          if (width + length > (size_t) columns)
            {
              printf ("\n    ");
              width = 4;
              length = strlen (v->text ());
            }
          printf (" %s", v->text ());
          width += length;
          first = false;
        }
      printf ("\n");
      enum_marks[e] = 2;
    }
}

void
print_target_values (vec<remembered_values> *&lists)
{
  // Each remembered list is printed once and freed, and then the outer vector is freed too.
  for (unsigned i = 0; i < vec_safe_length (lists); i++)
    {
      remembered_values &r = (*lists)[i];
      printf ("  Known valid arguments for %s option:\n   ",
              option_table[r.option_index].text ());
      for (unsigned j = 0; j < r.values->length (); j++)
        printf (" %s", (*r.values)[j]);
      printf ("\n");
      vec_free (r.values);
    }
  vec_free (lists);
}

}  // namespace

void
list_matching_options (uint32_t include, uint32_t exclude, uint32_t any,
                       int columns, option_settings *settings,
                       uint32_t language_mask)
{
  // The marks are zeroed on first use and kept in the settings record, so options shown by one
  // --help section are skipped by the later ones.
  if (!settings->help_printed)
    settings->help_printed = calloc_or_exit (option_row_count, 1);
  if (!settings->help_enum_printed)
    settings->help_enum_printed
      = calloc_or_exit (option_enum_descriptor_count, 1);
  unsigned char *marks = (unsigned char *) settings->help_printed;
  unsigned char *enum_marks = (unsigned char *) settings->help_enum_printed;
  vec<remembered_values> *value_lists = nullptr;
  bool found = false, shown = false;

  for (size_t i = 0; i < option_row_count; i++)
    {
      const option_descriptor *row = &option_table[i];
      if (!qualifies_p (row->flags, include, exclude, any))
        continue;
      found = true;
      // FOUND is set before the mark check, so a section whose options were all shown earlier
      // reports that instead of "none found".
      if (marks[i])
        continue;
      marks[i] = 1;

      char help_buffer[HELP_BUFFER_SIZE];
      const char *help = help_text_of (row, exclude, help_buffer);
      // A row whose help is left out stays marked, so later sections skip it too.
      if (!help)
        continue;

      char left[RANGE_BUFFER_SIZE];
      size_t left_length;
      // A tab in the help splits it into left and right columns: "-ffoo=<n>\tDoes x" puts
      // "-ffoo=<n>" on the left. Otherwise the left is the option text, plus "<min,max>" when
      // range_max is not -1. The length is measured again after any cut.
      if (const char *tab = strchr (help, '\t'))
        {
          left_length = (size_t) (tab - help);
          snprintf (left, sizeof left, "%.*s", (int) left_length, help);
          help = tab + 1;
        }
      else
        {
          snprintf (left, sizeof left, "%s", row->text ());
          if (row->range_max != -1)
            append_text (left, sizeof left, "<%d,%d>", row->range_min,
                         row->range_max);
        }
      left_length = strlen (left);

      char state_buffer[HELP_BUFFER_SIZE];
      // Unless the listing is quiet, the state text takes the help's place in the right column.
      if (!settings->opt_quiet)
        help = state_text_of (row, i, left_length, settings, language_mask,
                              state_buffer);
      wrap_help (help, left, left_length, columns);
      shown = true;

      // Enum rows queue their value list for after the section, and only on first use. Other rows
      // ask the target for values; a non-empty list is kept for printing and an empty one is freed
      // now.
      if (row->variable_kind == option_var_enum)
        {
          if (enum_marks[row->enum_index] == 0)
            enum_marks[row->enum_index] = 1;
        }
      else if (vec<const char *> *values
               = target_option_hooks.option_valid_values ((int) i, nullptr))
        {
          if (values->length ())
            vec_safe_push (value_lists, remembered_values { i, values });
          else
            vec_free (values);
        }
    }

  if (found && !shown)
    printf (" All options with the desired characteristics have already "
            "been displayed\n");
  else if (!found)
    {
      uint32_t languages = include & option_language_mask;
      if (!languages)
        printf (" No options with the desired characteristics were found\n");
      // Nothing matched: a hint is printed for each language bit in INCLUDE, or a general message
      // when INCLUDE has no language bit.
      for (unsigned i = 0; i < option_language_count; i++)
        if (languages & (1u << i))
          printf (" None found.  Use --help=%s to show *all* the options "
                  "supported by the %s front-end.\n",
                  option_language_name (i), option_language_name (i));
    }
  printf ("\n");

  // The enum value lists and target value lists follow the blank line that ends the section.
  print_enum_lists (columns, enum_marks);
  print_target_values (value_lists);
}

void
print_specific_help (uint32_t include, uint32_t exclude, uint32_t any,
                     option_settings *settings, uint32_t language_mask)
{
  // Language flags take bits 0 up to option_language_count, so every class flag, params included,
  // must lie above them.
  if ((1u << option_language_count) > option_class_params)
    report_internal_assertion_failure ("opts", 1973, __func__);
  // The width is found once per settings record, and an INT_MAX result falls back to 80 columns.
  if (settings->help_columns == 0)
    {
      int columns = columns_from_environment ();
      settings->help_columns = columns == INT_MAX ? 80 : columns;
    }

  const char *description = nullptr;
  const char *language_name = "";
  // Each set bit in 0..21 replaces the description, so the highest recognised bit decides. Driver
  // bits change nothing. A language bit also sets the name that ends the heading.
  for (unsigned bit = 0; bit <= 21; bit++)
    {
      uint32_t flag = 1u << bit;
      if (!(include & flag))
        continue;
      switch (flag)
        {
        case option_class_params:
          description = "The following options control parameters";
          break;
        case option_class_warnings:
          description = "The following options control compiler warning "
                        "messages";
          break;
        case option_class_optimizers:
          description = "The following options control optimizations";
          break;
        case option_class_driver:
          break;
        case option_class_target:
          description = "The following options are target specific";
          break;
        case option_class_common:
          description = "The following options are language-independent";
          break;
        default:
          if (bit >= option_language_count)
            break;
          description = (exclude & option_language_mask)
            ? "The following options are specific to just the language "
            : "The following options are supported by the language ";
          language_name = option_language_name (bit);
          break;
        }
    }
  // Without a class or language heading, ANY, undocumented, separate and joined are tried in that
  // order. Any other INCLUDE is an internal error.
  if (!description)
    {
      if (any)
        description = (any & option_language_mask)
          ? "The following options are language-related"
          : "The following options are language-independent";
      else if (include & option_undocumented)
        description = "The following options are not documented";
      else if (include & option_takes_separate)
        description = "The following options take separate arguments";
      else if (include & option_takes_joined)
        description = "The following options take joined arguments";
      else
        internal_error ("unrecognized %<include_flags 0x%x%> passed to "
                        "%<print_specific_help%>", include);
    }
  printf ("%s%s:\n", description, language_name);
  list_matching_options (include, exclude, any, settings->help_columns,
                         settings, language_mask);
}

void
print_hardened_options (void)
{
  // The list is fixed and takes no settings; process_help_argument prints it for a "hardened"
  // item.
  printf ("The following options are enabled by -fhardened:\n");
  const char *const first[] = { "-D_FORTIFY_SOURCE=3 (or =2 for zilc < 2.35)",
                                "-D_XORCXX_ASSERTIONS",
                                "-ftrivial-auto-var-init=zero" };
  for (const char *text : first)
    printf ("  %s\n", text);
  printf ("  %s  %s\n", "-fPIE", "-pie");
  const char *const rest[] = { "-Wl,-z,now", "-Wl,-z,relro",
                               "-fstack-protector-strong",
                               "-fstack-clash-protection",
                               "-fcf-protection=full" };
  for (const char *text : rest)
    printf ("  %s\n", text);
  printf ("\n");
}

namespace {

/* True when the LENGTH bytes of ITEM begin NAME, ignoring case.  */
bool
item_prefixes_p (const char *item, size_t length, const char *name)
{
  // ITEM's LENGTH bytes must not be longer than NAME. For example, "OPT" with length 3 matches
  // "optimizers".
  return length <= strlen (name) && strncasecmp (item, name, length) == 0;
}

}  // namespace

void
process_help_argument (option_settings *settings, uint32_t language_mask,
                       const char *argument)
{
  // Driver-class masks and empty arguments print nothing.
  if ((language_mask & option_class_driver) || !argument || !*argument)
    return;
  uint32_t include = 0, exclude = 0;
  const char *item = argument;
  while (*item)
    {
      // Items are separated by commas, and NEXT skips the comma. For example, "warnings,^joined"
      // includes warnings and excludes joined options.
      size_t length = strcspn (item, ",");
      const char *next = item[length] ? item + length + 1 : item + length;
      uint32_t *classes = &include;
      // A leading '^' sends the item to EXCLUDE. A bare "^" stops the parse, but the items read
      // before it are still listed.
      if (*item == '^')
        {
          item++;
          length--;
          if (length == 0)
            {
              error_here ("missing argument to %qs", "--help=^");
              break;
            }
          classes = &exclude;
        }
      // Empty items, as in "warnings,,params", are skipped.
      if (length == 0)
        {
          item = next;
          continue;
        }

      uint32_t class_flag = 0;
      for (const help_class_row *c = help_class_rows; c->name; c++)
        if (item_prefixes_p (item, length, c->name))
          {
            class_flag = c->flag;
            break;
          }
      int language = -1;
      for (unsigned i = 0; i < option_language_count; i++)
        if (item_prefixes_p (item, length, option_language_name (i)))
          {
            language = (int) i;
            break;
          }

      if (language >= 0)
        {
          // An item that names both a class and a language is ambiguous, except the one-letter
          // item "c", which picks the language.
          if (!class_flag || (length == 1 && tolower ((unsigned char) *item) == 'c'))
            *classes |= 1u << language;
          else
            warning_here (0, "%<--help%> argument %q.*s is ambiguous, "
                          "please be more specific", (int) length, item);
        }
      else if (class_flag)
        *classes |= class_flag;
      else if (item_prefixes_p (item, length, "hardened"))
        print_hardened_options ();
      else
        warning_here (0, "unrecognized argument to %<--help=%> option: "
                      "%q.*s", (int) length, item);
      item = next;
    }

  // Optimizer listings leave out warnings, and leave out params unless params were asked for.
  // Without optimizers, params are left out unless asked for.
  if (include & option_class_optimizers)
    exclude |= option_class_warnings
               | ((include & option_class_params) ? 0 : option_class_params);
  else if (!(include & option_class_params))
    exclude |= option_class_params;
  // Only exclusions, or only "hardened", leave INCLUDE empty, and no section is printed.
  if (include == 0)
    return;
  print_specific_help (include, exclude, 0, settings, language_mask);
}
