#pragma once
// The store a save writes for the profile in use: the window shows the loaded store as rows
// and a save rebuilds a store from them.
#include "MappingRows.h"
#include "UzrvMapping.h"

namespace zorvan::test {

// written must be fresh.
inline void SavedAsShown(TzrvMapping& loaded, TzrvMapping& written) {
  MappingRows rows;
  StoreIntoRows(loaded, rows);
  rows.targetJoy = loaded.MapCount() > 0 ? loaded.GetMap(0).TargetJoy : -1;
  RowsIntoStore(rows, written);
  written.Buttons() = loaded.Buttons();
}

} // namespace zorvan::test
