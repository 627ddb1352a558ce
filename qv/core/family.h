#pragma once
// Recognising the framework's things by address. Commands hand objects over as bare words
// (a placeholder's pointer, a hexadecimal token, a script's name), so an option that takes
// a buffer, a window or a meter line first asks that thing's family whether a member lives
// at the address, and only then follows it. A family is the root class of a hierarchy
// (QV_Object, QV_Win, QV_Wid_Pal_Line): its constructor joins, its destructor leaves.
//
// Members come and go on the threads that issue commands, never on the audio thread; the
// set of one family is process-wide because commands from any instance may name them.
#include <mutex>
#include <unordered_set>

#include "qv/core/value.h"

class QV_Address_Set {
public:
    void add(const void* member)
    {
        std::lock_guard<std::mutex> hold(lock_);
        members_.insert(member);
    }
    void remove(const void* member)
    {
        std::lock_guard<std::mutex> hold(lock_);
        members_.erase(member);
    }
    // Compared, never followed.
    bool has(const void* candidate)
    {
        std::lock_guard<std::mutex> hold(lock_);
        return members_.count(candidate) != 0;
    }

private:
    std::mutex lock_;
    std::unordered_set<const void*> members_;
};

template <class Root>
class QV_Family {
public:
    static void join(const Root* member) { set().add(member); }
    static void leave(const Root* member) { set().remove(member); }

    // The member of class T (Root or derived from it) at the address, or null when no
    // such member lives there.
    template <class T = Root>
    static T* at(const void* address)
    {
        if (!address || !set().has(address)) return nullptr;
        return dynamic_cast<T*>(static_cast<Root*>(const_cast<void*>(address)));
    }

    // The same for the address in an argument's word, whatever the argument's kind.
    template <class T = Root>
    static T* of(const QV_value& arg)
    {
        return at<T>(arg.value.p);
    }

    // Store and report for an option that takes a member of T: given an argument, a live
    // member or null (0) is kept; anything else is refused and the setting stays.
    template <class T>
    static QV_value option(T*& slot, const QV_value& arg)
    {
        if (arg.given() && (!arg.value.p || of<T>(arg))) slot = of<T>(arg);
        return QV_value::ofObject(slot);
    }

private:
    // Made on first use and never destroyed, so that members with static storage may
    // leave at any point of the exit.
    static QV_Address_Set& set()
    {
        static QV_Address_Set* members = new QV_Address_Set;
        return *members;
    }
};
