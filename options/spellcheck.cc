/* Edit distances and the closest-candidate search; kept apart from the
   option tables so that any list of names can be checked the same way.  */
#include "options/spellcheck.h"

#include <climits>
#include <cstring>

#include "utility/alloc.h"
#include "utility/assert-handler.h"
#include "utility/char-class.h"

// Reports a failed internal check under the "spellcheck" component, with the line and function the
// caller passes.
#define spellcheck_assert(condition, line, function) \
  check_internal_consistency (condition, "spellcheck", line, function)

// Case-only differences cost half an edit: 'W' against 'w' map to the same lower-case byte and
// cost 1, while 'W' against 'x' costs a full 2.
static unsigned
substitution_cost (char a, char b)
{
  if (a == b)
    return 0;
  if (char_lower_map[(unsigned char) a] == char_lower_map[(unsigned char) b])
    return 1;
  return 2;
}

static unsigned
smallest (unsigned a, unsigned b)
{
  return a < b ? a : b;
}

// Fills one row per character of t; cell j holds the cost of turning s[0..j) into the prefix of t
// read so far, and an adjacent swap counts as one edit, so "ab" against "ba" gives 2 rather than
// 4.
unsigned
weighted_edit_distance (const char *s, int s_length, const char *t,
                        int t_length)
{
  // With one side empty every character of the other is a whole edit, so "abc" against "" gives 6.
  if (s_length == 0)
    return 2 * (unsigned) t_length;
  if (t_length == 0)
    return 2 * (unsigned) s_length;

  /* Three rows suffice: a swap looks back two rows, everything else one.
     Option spellings fit the stack; longer texts go to the heap.  */
  size_t width = (size_t) s_length + 1;
  unsigned stack_rows[3 * 128];
  unsigned *rows = width <= 128 ? stack_rows
                                : static_cast<unsigned *> (malloc_or_exit (
                                    3 * width * sizeof (unsigned)));
  unsigned *before_last = rows;
  unsigned *last = rows + width;
  unsigned *current = rows + 2 * width;
  // The starting row stands for the empty prefix of t: reaching s[0..j) takes j deletions at 2
  // each.
  for (size_t j = 0; j < width; j++)
    last[j] = 2 * (unsigned) j;

  for (int i = 0; i < t_length; i++)
    {
      // Column 0 is the empty prefix of s, reached by i + 1 insertions.
      current[0] = 2 * (unsigned) (i + 1);
      for (int j = 0; j < s_length; j++)
        {
          // Insertion and deletion each add a full edit of 2 to the neighbouring cell.
          unsigned best = smallest (current[j] + 2, last[j + 1] + 2);
          best = smallest (best, last[j] + substitution_cost (s[j], t[i]));
          // A swap takes the cell two rows and two columns back plus 2; for "ab" against "ba" the
          // final cell drops from 4 to 2 here.
          if (i > 0 && j > 0 && t[i - 1] == s[j] && s[j - 1] == t[i])
            best = smallest (best, before_last[j - 1] + 2);
          current[j + 1] = best;
        }
      // Rotating the pointers reuses the oldest row as the next current one, so only three rows
      // ever exist.
      unsigned *spare = before_last;
      before_last = last;
      last = current;
      current = spare;
    }
  // After the last rotation the final row sits in last, and its entry at s_length is the whole
  // distance.
  unsigned result = last[s_length];
  if (rows != stack_rows)
    free (rows);
  return result;
}

unsigned
string_edit_distance (const char *s, const char *t)
{
  return weighted_edit_distance (s, (int) strlen (s), t, (int) strlen (t));
}

// Gives the largest distance, in half units, still worth suggesting: lengths 7 and 8 differ by
// one, so 2 * (8 / 3) = 4; lengths 3 and 4 give 2; lengths 6 and 10 give (2 * 12) / 3 = 8.
unsigned
get_edit_distance_cutoff (size_t goal_length, size_t candidate_length)
{
  size_t longer = goal_length > candidate_length ? goal_length
                                                 : candidate_length;
  size_t shorter = goal_length > candidate_length ? candidate_length
                                                  : goal_length;
  // Names of one character or none never get a suggestion.
  if (longer <= 1)
    return 0;
  if (longer - shorter <= 1)
    return longer <= 5 ? 2 : 2 * (unsigned) (longer / 3);
  return (unsigned) ((2 * (longer + 2)) / 3);
}

static bool
ends_with_equals (const char *text, size_t length)
{
  return length > 0 && text[length - 1] == '=';
}

const char *
find_closest_string (const char *goal, const vec<const char *> *candidates)
{
  spellcheck_assert (goal != nullptr, 165, __func__);
  spellcheck_assert (candidates != nullptr, 166, __func__);
  if (candidates->length () == 0)
    return nullptr;

  size_t goal_length = strlen (goal);
  // On a tie, a goal without a trailing '=' prefers a candidate that has one.
  bool goal_has_equals = ends_with_equals (goal, goal_length);
  const char *best = nullptr;
  size_t best_length = 0;
  unsigned best_distance = UINT_MAX;
  for (unsigned i = 0; i < candidates->length (); i++)
    {
      const char *candidate = (*candidates)[i];
      spellcheck_assert (candidate != nullptr, 173, __func__);
      size_t length = strlen (candidate);
      size_t difference = length > goal_length ? length - goal_length
                                               : goal_length - length;
      /* The length difference alone bounds the distance from below.  */
      if (difference >= best_distance)
        continue;
      // Candidates whose length difference already exceeds the cut-off skip the costlier distance
      // computation.
      if (difference > get_edit_distance_cutoff (goal_length, length))
        continue;
      unsigned distance = weighted_edit_distance (
        goal, (int) goal_length, candidate, (int) length);
      bool better = distance < best_distance
                    || (distance == best_distance
                        && ends_with_equals (candidate, length)
                        && !goal_has_equals);
      if (better)
        {
          best = candidate;
          best_length = length;
          best_distance = distance;
        }
    }
  // An exact match yields nothing to suggest; the winner is also checked against the cut-off for
  // its own length.
  if (!best || best_distance == 0
      || best_distance > get_edit_distance_cutoff (goal_length, best_length))
    return nullptr;
  return best;
}
