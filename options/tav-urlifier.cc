/* Documentation addresses of options and quoted pragma texts.  A link is the
   configured documentation root followed by a page suffix; options take
   theirs from the generated suffix table, pragmas from a small sorted table
   searched by the quoted span, which need not end in a NUL.  */
#include "options/tav-urlifier.h"

#include <cstdlib>
#include <cstring>

#include "options/option-table.h"
#include "tav-config.h"
#include "utility/alloc.h"
#include "utility/argvec.h"
#include "utility/assert-handler.h"

namespace {

/* The texts are held in the rows, not pointed at, so that the table stays
   read-only and unrelocated in a static position-independent driver.  */
struct quoted_text_row
{
  char quoted_text[48];
  // Page suffix appended to the documentation root.
  char suffix[80];
};

/* Sorted by text in byte order for the binary search.  */
const quoted_text_row quoted_text_rows[] = {
  { "#pragma TAV diagnostic", "tav/Diagnostic-Pragmas.html" },
  { "#pragma TAV diagnostic ignored_attributes",
    "tav/Diagnostic-Pragmas.html" },
  { "#pragma TAV ivdep",
    "tav/Loop-Specific-Pragmas.html#index-pragma-TAV-ivdep" },
  { "#pragma TAV novector",
    "tav/Loop-Specific-Pragmas.html#index-pragma-TAV-novector" },
  { "#pragma TAV optimize",
    "tav/Function-Specific-Option-Pragmas.html#index-pragma-TAV-optimize" },
  { "#pragma TAV pop_options", "tav/Push_002fPop-Macro-Pragmas.html" },
  { "#pragma TAV push_options", "tav/Push_002fPop-Macro-Pragmas.html" },
  { "#pragma TAV reset_options",
    "tav/Function-Specific-Option-Pragmas.html"
    "#index-pragma-TAV-reset_005foptions" },
  { "#pragma TAV target",
    "tav/Function-Specific-Option-Pragmas.html#index-pragma-TAV-target" },
  { "#pragma TAV unroll",
    "tav/Loop-Specific-Pragmas.html#index-pragma-TAV-unroll-n" },
  { "#pragma TAV visibility", "tav/Visibility-Pragmas.html" },
  { "#pragma TAV visibility pop", "tav/Visibility-Pragmas.html" },
  { "#pragma message", "tav/Diagnostic-Pragmas.html" },
  { "#pragma pack", "tav/Structure-Layout-Pragmas.html" },
  { "#pragma redefine_extname", "tav/Symbol-Renaming-Pragmas.html" },
  { "#pragma scalar_storage_order", "tav/Structure-Layout-Pragmas.html" },
  { "#pragma weak", "tav/Weak-Pragmas.html" },
};

// Derived from the array, so a new row only has to keep the byte order the search relies on.
const int quoted_text_row_count
  = sizeof quoted_text_rows / sizeof quoted_text_rows[0];

// Returns a newly joined string, root then suffix, which the caller owns.
char *
documentation_url (const char *suffix)
{
  return join_strings (TAV_DOCUMENTATION_ROOT, suffix, (const char *) nullptr);
}

}  // namespace

quoted_text_urlifier *
create_quoted_text_urlifier (uint32_t language_mask)
{
  // The caller owns the returned object.
  return new quoted_text_urlifier (language_mask);
}

char *
quoted_text_urlifier::quoted_text_url (const char *text, size_t length)
{
  // The entry the diagnostics call through url_provider; it delegates so both entry points share
  // one lookup.
  return lookup_quoted_text_url (this, text, length);
}

char *
lookup_quoted_text_url (quoted_text_urlifier *urlifier, const char *text,
                        size_t length)
{
  // An empty quote has no link.
  if (length == 0)
    return nullptr;
  if (text[0] == '-')
    {
      url_suffix suffix = get_url_suffix_for_option (urlifier, text, length);
      if (suffix.text)
        {
          char *url = documentation_url (suffix.text);
          // An owned suffix is freed once it has been copied into the full address.
          if (suffix.owned)
            free ((char *) suffix.text);
          return url;
        }
    }
  if (const char *suffix = get_url_suffix_for_quoted_text (text, length))
    return documentation_url (suffix);
  return nullptr;
}

// Builds a NUL-terminated copy of the span, with a remapped prefix when one applies, looks it up
// without its dash and frees the copy before returning.
url_suffix
get_url_suffix_for_option (const quoted_text_urlifier *urlifier,
                           const char *text, size_t length)
{
  /* A negative form such as -Wno-format is documented under -Wformat.  */
  const char *replacement = nullptr;
  const char *old_prefix = remap_option_prefix (text, length, &replacement);
  char *option_text;
  if (old_prefix)
    {
      size_t old_length = strlen (old_prefix);
      // Both prefixes must keep the leading dash, because the lookup below skips the first byte.
      if (old_prefix[0] != '-' || replacement[0] != '-')
        report_internal_assertion_failure ("tav-urlifier", __LINE__,
                                           __func__);
      if (old_length > length)
        report_internal_assertion_failure ("tav-urlifier", __LINE__,
                                           __func__);
      size_t new_length = strlen (replacement);
      // Worked: with a 5-byte old prefix and an 11-byte span, rest is 6 and the new text is the
      // replacement followed by those 6 bytes.
      size_t rest = length - old_length;
      option_text = (char *) malloc_or_exit (new_length + rest + 1);
      memcpy (option_text, replacement, new_length);
      memcpy (option_text + new_length, text + old_length, rest);
      option_text[new_length + rest] = '\0';
    }
  else
    {
      if (length == 0 || text[0] != '-')
        report_internal_assertion_failure ("tav-urlifier", __LINE__,
                                           __func__);
      // Copied because the span need not end in a NUL.
      option_text = strndup_or_exit (text, length);
    }
  // Skipping the first byte drops the dash; the search uses the urlifier's language mask.
  size_t index = lookup_option_text (option_text + 1,
                                     urlifier->language_mask);
  free (option_text);
  // An index at or past option_index_count means the option is unknown.
  if (index >= option_index_count)
    return { nullptr, false };
  return documentation_suffix_for_option (index, urlifier->language_mask);
}

const char *
get_url_suffix_for_quoted_text (const char *text, size_t length)
{
  // Binary search over the sorted rows, comparing only the span's length bytes.
  int low = 0, high = quoted_text_row_count - 1;
  while (low <= high)
    {
      int middle = (low + high) / 2;
      if (middle < 0 || middle >= quoted_text_row_count)
        report_internal_assertion_failure ("tav-urlifier", __LINE__,
                                           __func__);
      const quoted_text_row *row = &quoted_text_rows[middle];
      int order = strncmp (text, row->quoted_text, length);
      if (order == 0 && length < sizeof row->quoted_text
          && row->quoted_text[length] == '\0')
        return row->suffix;
      // A row that merely starts with the span sorts after it, so a zero comparison also searches
      // the lower half.
      if (order <= 0)
        high = middle - 1;
      else
        low = middle + 1;
    }
  return nullptr;
}

const char *
option_manual_url_suffix (size_t option_index, uint32_t language_mask)
{
  // Out-of-range indexes have no suffix.
  if (option_index >= option_index_count)
    return nullptr;
  const option_url_entry *entry = &option_url_table[option_index];
  // The D and Fortran manuals win over the common suffix when the mask selects them and the entry
  // has one; D is checked first.
  if ((language_mask & URL_LANGUAGE_D) && entry->d_suffix ())
    return entry->d_suffix ();
  if ((language_mask & URL_LANGUAGE_FORTRAN) && entry->fortran_suffix ())
    return entry->fortran_suffix ();
  return entry->suffix ();
}

url_suffix
documentation_suffix_for_option (size_t option_index, uint32_t language_mask)
{
  if (const char *suffix = option_manual_url_suffix (option_index,
                                                     language_mask))
    return { suffix, false };
  // Guards the option_table access, since a null suffix above covers both an unknown index and an
  // entry without any suffix.
  if (option_index >= option_index_count)
    return { nullptr, false };
  /* Options only the Fortran front end knows are all indexed on one page of
     its manual.  */
  const option_descriptor *row = &option_table[option_index];
  // Matches only rows marked Fortran and neither C nor C++; an option also marked for C++ gets no
  // suffix here.
  uint32_t family = URL_LANGUAGE_C | URL_LANGUAGE_CXX | URL_LANGUAGE_FORTRAN;
  // The joined suffix is allocated, so it is returned as owned and the caller frees it.
  if ((row->flags & family) == URL_LANGUAGE_FORTRAN)
    return { join_strings ("tavfortran/Error-and-Warning-Options.html",
                           "#index", row->text (), (const char *) nullptr),
             true };
  return { nullptr, false };
}

char *
option_documentation_url (diagnostics_state *, int option_index,
                          uint32_t language_mask)
{
  // Index 0 gets no link.
  if (option_index == 0)
    return nullptr;
  url_suffix suffix
    = documentation_suffix_for_option ((size_t) option_index, language_mask);
  if (!suffix.text)
    return nullptr;
  char *url = documentation_url (suffix.text);
  // An owned suffix is freed after the address is built from it.
  if (suffix.owned)
    free ((char *) suffix.text);
  return url;
}
