#pragma once
// The host's menu bar and the item operations of its commands. Every operation fills the
// host's one item description (host.item) and hands it to the system.
#include <windows.h>

// Creates the menu bar and its four pop-ups (Audio, Mode, Channel, Input) from the menu
// table, in table order.
void buildMenus();

// A radio-check item whose item data is the driver, mode, channel or input it stands for;
// position -1 appends.
void insertRadioItem(HMENU menu, int position, const char* text, UINT id, const void* data,
                     bool checked);
void setItemChecked(HMENU menu, UINT id, bool checked);
void setItemEnabled(HMENU menu, UINT id, bool enabled);
void setItemText(HMENU menu, UINT id, const char* text);
// Gives the item at position a new text and id; it stays a radio-check item.
void setItemTextAndId(HMENU menu, int position, const char* text, UINT id);
// A greyed item that only informs (id 0), appended.
void appendGreyedItem(HMENU menu, const char* text);
void removeItemAt(HMENU menu, int position);
void removeTopItems(HMENU menu, int count);
