# `lwimport --help` in the layout help2man reads: the further usage lines
# as "or:" lines of the synopsis, the exit codes as a section of their own,
# and the option groups as sub-sections of OPTIONS.  The words stay as
# --help prints them.
s/^       lwimport /  or:  lwimport /
s/^Exit status:$/*Exit status*/
/^Converter options:$/i\
Options:\

