/* The weighted edit distance behind "did you mean" hints, its
   length-dependent cut-off and the choice of the closest candidate.  */
#ifndef TAV_OPTIONS_SPELLCHECK_H
#define TAV_OPTIONS_SPELLCHECK_H

#include "utility/vec.h"

/* Distances are in half units: one edit costs 2, a case change 1.  */
unsigned weighted_edit_distance (const char *s, int s_length, const char *t,
                                 int t_length);
unsigned string_edit_distance (const char *s, const char *t);
unsigned get_edit_distance_cutoff (size_t goal_length,
                                   size_t candidate_length);
const char *find_closest_string (const char *goal,
                                 const vec<const char *> *candidates);

#endif
