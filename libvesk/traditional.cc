/* Traditional mode's definitions: the replacement blocks of a traditional
   macro, their text with the parameter names put back, and the comparison
   of two definitions up to white space.  */
#include "libvesk/macro.h"

#include <cstring>
#include <string>

namespace {

/* One block of a traditional replacement with parameters: LENGTH bytes of
   text, then the parameter ARGUMENT_INDEX (1-based; 0 ends the list).  */
struct trad_block
{
  uint32_t length;
  uint16_t argument_index;
  const unsigned char *text;
};

enum
{
  TRAD_BLOCK_HEADER = 6
};

/* Reads the block at P; returns the position of the next one.  */
const unsigned char *
read_block (const unsigned char *p, trad_block *block)
{
  memcpy (&block->length, p, sizeof block->length);
  memcpy (&block->argument_index, p + 4, sizeof block->argument_index);
  block->text = p + TRAD_BLOCK_HEADER;
  size_t size = (block->length + TRAD_BLOCK_HEADER + 7) & ~(size_t) 7;
  return p + size;
}

bool
has_blocks (const macro_def *macro)
{
  return macro->param_count != 0;
}

bool
is_white (unsigned char c)
{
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
      if (*quote == 0 && is_white (c))
        {
          while (i + 1 < length && is_white (text[i + 1]))
            i++;
          out += ' ';
          continue;
        }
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
