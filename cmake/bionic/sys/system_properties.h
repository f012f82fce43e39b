// system_properties.h - the two limits of the Android C library that
// cutils/properties.h takes from this header.  Debian packages the libcutils
// and liblog headers but not the C library's, so the header check supplies
// these values, which the platform fixes.
#pragma once

#define PROP_NAME_MAX 32
#define PROP_VALUE_MAX 92
