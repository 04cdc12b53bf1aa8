#!/bin/sh
# The main job, end to end. Until the graphics library's main road lands this says what
# the demonstration will do.
BUILD=${1:-build}
cat <<MSG
The demonstration will:
  1. make a machine (printhost init) and install the RT-310 Series package into it;
  2. print a sample photo through the driver (printhost print);
  3. decode the printer's job byte stream (printhost decode) and leave the job file and
     a PNG of the printed sheet beside it.
The build is in $BUILD; the printing road is not complete yet.
MSG
