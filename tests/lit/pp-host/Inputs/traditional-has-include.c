/* Uses __has_include in plain text lines and in an #if condition. */
__has_include("traditional-inc.h") x
__has_include(<none )
after
#if __has_include("traditional-inc.h")
yes
#endif
