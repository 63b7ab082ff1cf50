/* The candidate list of option spellings behind "did you mean" hints for
   options and the shell completions of --completion=.  */
#ifndef TAV_OPTIONS_OPT_SUGGESTIONS_H
#define TAV_OPTIONS_OPT_SUGGESTIONS_H

#include "options/option-table.h"
#include "utility/vec.h"

/* Owned candidate texts, each an option form without its leading '-'.  */
struct option_candidate_list
{
  vec<const char *> *texts;
};

struct option_suggester
{
  option_candidate_list *holder = nullptr;

  option_suggester () = default;
  option_suggester (const option_suggester &) = delete;
  option_suggester &operator= (const option_suggester &) = delete;
  ~option_suggester ();
};

void add_misspelling_candidates (vec<const char *> *&candidates,
                                 const option_descriptor *row,
                                 const char *option_text);
void build_option_suggestions (option_suggester *suggester,
                               const char *prefix);
const char *suggest_option (option_suggester *suggester,
                            const char *misspelt);
/* Appends new texts, each with its leading '-'; the caller frees them.  */
void get_completions (option_suggester *suggester, const char *prefix,
                      vec<char *> *&results);
void print_option_completions (option_suggester *suggester,
                               const char *prefix);

#endif
