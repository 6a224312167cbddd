#pragma once

#include <QString>

namespace quorvel::sim {

// The three tables of per-port settings: extensions (set "CC22", read
// "CC20", answered "21"), accounts ("CC32", "CC30", "31") and trunks ("CC42",
// "CC40", "41"). Every setting is an item (two decimal digits) of an index
// (port, account or trunk, four hex digits on the wire); the store keeps it
// under item + index, and the extensions' talk-limit item under item + slot +
// index. Values have one fixed width per item, in set commands and in range
// reports alike.
struct PortTable {
    const char* setType;    // "22": set command "CC22", its echo "22"
    const char* readType;   // "20": range read "CC20"
    const char* answerType; // "21": the range report
    int lastItem;           // items 00 .. lastItem exist
    int indexCount;         // indices 0 .. indexCount - 1 exist
    int slottedItem;        // the item with a slot in front of the index; -1 none
    int slotCount;          // slots 00 .. slotCount - 1
    int addingItem;         // a set of this item adds its amount to addedItem; -1 none
    int addedItem;          // (the amount has addedItem's width)
    int (*width)(int item); // in set commands and range reports
    QString (*fresh)(int item, int index);

    bool hasItem(int item) const { return item >= 0 && item <= lastItem; }
    bool hasIndex(int index) const { return index >= 0 && index < indexCount; }
    // The store's key of one value; slot only for the slotted item.
    QString key(int item, int index, int slot = -1) const;
};

// 256 extension ports, 59 items (00-58); item 14 has eight talk-limit slots.
const PortTable& extensionTable();
// 256 accounts, items 00-10.
const PortTable& accountTable();
// 32 trunks, items 00-41.
const PortTable& trunkTable();
// The table whose range read is "CC" + readType; nullptr for none.
const PortTable* portTableByRead(const QString& readType);

} // namespace quorvel::sim
