/* Public header of the preprocessor library.  */
#ifndef TAV_LIBVESK_LIBVESK_H
#define TAV_LIBVESK_LIBVESK_H

#include "libvesk/charset.h"
#include "libvesk/preprocessor-settings.h"
#include "libvesk/preprocessor.h"

#endif
