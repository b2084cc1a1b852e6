/*
 * Keeps the built-in lists in one function-local catalogue, created on first use, and serves it by
 * position, as a whole or by key. The named accessors, the key search and the reset all go through
 * that one object, so they share its state.
 */
#include "Quillmere.Tasks.App/Lists/Lists.h"

#include "Quillmere.Tasks.App/Lists/ListCatalogue.h"

namespace Quillmere::Tasks::App {

namespace {

ListCatalogue<7>& Catalogue()
{
    // The row order is a contract: the accessors below index it by number, so swapping today and
    // upcoming here would make Today() return the Upcoming list.
    static ListCatalogue<7> catalogue({{
        {u"inbox", u"Lists_Inbox", 0xE715},
        {u"today", u"Lists_Today", 0xE734},
        {u"upcoming", u"Lists_Upcoming", 0xE787},
        {u"anytime", u"Lists_Anytime", 0xE81E},
        {u"someday", u"Lists_Someday", 0xE7B8},
        {u"logbook", u"Lists_Logbook", 0xE73A},
        {u"trash", u"Lists_Trash", 0xE74D},
    }});
    return catalogue;
}

} // namespace

const ListDescriptor& Lists::Inbox()
{
    return Catalogue().At(0);
}
const ListDescriptor& Lists::Today()
{
    return Catalogue().At(1);
}
const ListDescriptor& Lists::Upcoming()
{
    return Catalogue().At(2);
}
const ListDescriptor& Lists::Anytime()
{
    return Catalogue().At(3);
}
const ListDescriptor& Lists::Someday()
{
    return Catalogue().At(4);
}
const ListDescriptor& Lists::Logbook()
{
    return Catalogue().At(5);
}
const ListDescriptor& Lists::Trash()
{
    return Catalogue().At(6);
}

const QList<ListDescriptor>& Lists::All()
{
    return Catalogue().All();
}

std::optional<ListDescriptor> Lists::ByKey(const QString& key)
{
    if (key.isNull())
        return std::nullopt;
    for (const ListDescriptor& list : All())
        if (list.Key == key)
            return list;
    return std::nullopt;
}

void Lists::ResetForTesting()
{
    Catalogue().Reset();
}

} // namespace Quillmere::Tasks::App
