#pragma once
// One line of a "Shapes N" section: the shape of the axis row its key names (0..7). The value
// is made of parts, each a word and its fields, written in this order and read in any:
//   Merge,<Average|Minimum|Maximum|Sum|Bidirectional>,JoyNN,AxsNN,<invert flag word>
//   Dead,<low>,<centre-low>,<centre-high>,<high>      percent of the range, one decimal at most
//   Expo,<k>                                           -1 to 1, three decimals at most
//   Points[,Symmetric],<x>:<y>,...                     percent of the range, one decimal at most
// e.g. "Merge,Bidirectional,Joy01,Axs02,False,Dead,0,2.5,2.5,0,Expo,0.3". Decimals are
// always written with "." whatever the user's separator, since "," separates the fields.
#include "AxisShape.h"

#include <string>

namespace zorvan {

// Throws EConvertError naming the field that is wrong and where (e.g. "entry 3 of [Shapes 0]").
// A flag word is read with the user's decimal separator, as in the mapping lines.
TAxisShape ReadShapeLine(const std::string& value, const std::string& where, char separator);

// The line for a shape as the store keeps it (normalised, without a fault).
std::string ShapeLineText(const TAxisShape& shape);

} // namespace zorvan
