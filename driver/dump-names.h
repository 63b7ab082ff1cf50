/* The names auxiliary outputs are made from: the dump prefix, the output
   base and the -dumpbase pair, derived once after every option is applied,
   and the switch to the link-time prefix when the link step starts.  */
#ifndef TAV_DRIVER_DUMP_NAMES_H
#define TAV_DRIVER_DUMP_NAMES_H

void derive_dump_names (void);
void switch_to_link_dump_prefix (void);

#endif
