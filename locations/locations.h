/* Public header of the source-location library: line-map sets and location
   numbers, ranged locations with fix-it hints, location expansion for
   reports and the source cache.  */
#ifndef TAV_LOCATIONS_LOCATIONS_H
#define TAV_LOCATIONS_LOCATIONS_H

#include "locations/input.h"
#include "locations/line-map.h"
#include "locations/ranged-location.h"
#include "locations/source-cache.h"

#endif
