/*
 * Builds the host's menu bar from a table and later inserts, changes and removes single items.
 * Each insertion or change starts from clearedItem, which resets the one description in host.item
 * and sets which fields count, so nothing from an earlier operation reaches the system. Since that
 * description is shared, one operation must be finished before the next begins. buildMenus has to
 * run first, because it creates the menus the other functions work on.
 */
#include "host/menus.h"

#include "host/host.h"

namespace {

struct MenuRow {
    const char* text;   // empty: a separator
    HMENU* popup;       // the pop-up this row creates, or null
    HMENU* parent;
    UINT id;            // a command item when non-zero
    UINT state;
};

// Handles are held by address because they are still null when the table is initialised. A
// pop-up's row must stand before the rows that name it as parent.
const MenuRow kMenuTable[] = {
    {"&Audio", &host.audioMenu, &host.menuBar, 0, 0},
    {"", nullptr, &host.audioMenu, 0, 0},
    {"&Mode", &host.modeMenu, &host.audioMenu, 0, 0},
    {"&Channel", &host.channelMenu, &host.menuBar, 0, 0},
    {"", nullptr, &host.channelMenu, 0, 0},
    {"&Input", &host.inputMenu, &host.channelMenu, 0, 0},
    {"", nullptr, &host.channelMenu, 0, 0},
    {"&Add", nullptr, &host.channelMenu, kCommandAdd, 0},
    {"&Delete", nullptr, &host.channelMenu, kCommandDelete, MFS_GRAYED},
    {"&Help (online)", nullptr, &host.menuBar, kCommandHelp, 0},
};

MENUITEMINFOA& clearedItem(UINT mask)
{
    host.item = MENUITEMINFOA();
    // The system rejects a description whose cbSize is not set.
    host.item.cbSize = sizeof host.item;
    host.item.fMask = mask;
    return host.item;
}

// Reads the state first so the other bits survive: clearing MFS_CHECKED (0x8) on a checked, greyed
// item turns 0xB into 0x3. An id not found in the menu changes nothing.
void setState(HMENU menu, UINT id, UINT bit, bool on)
{
    MENUITEMINFOA& item = clearedItem(MIIM_STATE);
    if (!GetMenuItemInfoA(menu, id, FALSE, &item)) return;
    item.fState = on ? (item.fState | bit) : (item.fState & ~bit);
    SetMenuItemInfoA(menu, id, FALSE, &item);
}

}  // namespace

void buildMenus()
{
    host.menuBar = CreateMenu();
    for (const MenuRow& row : kMenuTable) {
        // Read only now, after earlier rows have filled in the handle.
        HMENU parent = *row.parent;
        MENUITEMINFOA& item = clearedItem(0);
        if (!row.text[0]) {
            item.fMask = MIIM_FTYPE;
            item.fType = MFT_SEPARATOR;
        } else {
            item.fMask = MIIM_STRING | MIIM_STATE;
            // The field is not const because queries write through it; inserting only reads the
            // text.
            item.dwTypeData = const_cast<char*>(row.text);
            item.fState = row.state;
            // A row with an id becomes a command even if it also names a pop-up.
            if (row.id) {
                item.fMask |= MIIM_ID;
                item.wID = row.id;
            } else if (row.popup) {
                *row.popup = CreatePopupMenu();
                item.fMask |= MIIM_SUBMENU;
                item.hSubMenu = *row.popup;
            }
        }
        // The item count used as a position means the end, which keeps the table's order.
        InsertMenuItemA(parent, GetMenuItemCount(parent), TRUE, &item);
    }
}

void insertRadioItem(HMENU menu, int position, const char* text, UINT id, const void* data,
                     bool checked)
{
    MENUITEMINFOA& item = clearedItem(MIIM_FTYPE | MIIM_STRING | MIIM_ID | MIIM_STATE | MIIM_DATA);
    item.fType = MFT_STRING | MFT_RADIOCHECK;
    item.dwTypeData = const_cast<char*>(text);
    item.wID = id;
    item.fState = checked ? MFS_CHECKED : MFS_UNCHECKED;
    item.dwItemData = reinterpret_cast<ULONG_PTR>(data);
    InsertMenuItemA(menu, position < 0 ? GetMenuItemCount(menu) : position, TRUE, &item);
}

void setItemChecked(HMENU menu, UINT id, bool checked)
{
    setState(menu, id, MFS_CHECKED, checked);
}

void setItemEnabled(HMENU menu, UINT id, bool enabled)
{
    setState(menu, id, MFS_GRAYED, !enabled);
}

void setItemText(HMENU menu, UINT id, const char* text)
{
    MENUITEMINFOA& item = clearedItem(MIIM_STRING);
    item.dwTypeData = const_cast<char*>(text);
    SetMenuItemInfoA(menu, id, FALSE, &item);
}

void setItemTextAndId(HMENU menu, int position, const char* text, UINT id)
{
    // State and item data are left out of the mask, so the item keeps its check mark, its greying
    // and its data pointer.
    MENUITEMINFOA& item = clearedItem(MIIM_FTYPE | MIIM_STRING | MIIM_ID);
    item.fType = MFT_STRING | MFT_RADIOCHECK;
    item.dwTypeData = const_cast<char*>(text);
    item.wID = id;
    SetMenuItemInfoA(menu, position, TRUE, &item);
}

void appendGreyedItem(HMENU menu, const char* text)
{
    MENUITEMINFOA& item = clearedItem(MIIM_STRING | MIIM_STATE);
    item.dwTypeData = const_cast<char*>(text);
    item.fState = MFS_GRAYED;
    InsertMenuItemA(menu, GetMenuItemCount(menu), TRUE, &item);
}

void removeItemAt(HMENU menu, int position)
{
    // RemoveMenu detaches a pop-up without destroying it, so its handle stays usable, unlike with
    // DeleteMenu.
    RemoveMenu(menu, position, MF_BYPOSITION);
}

void removeTopItems(HMENU menu, int count)
{
    // Each removal moves the rest up by one, so the next item to go is again at position 0.
    for (int i = 0; i < count; ++i) removeItemAt(menu, 0);
}
