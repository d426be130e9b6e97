/*
 * Keeps the open tag names in a singly linked list whose top pointer the caller holds. Push
 * allocates a new head, pop unlinks the head without freeing it, and release pops and deletes
 * entries until the list is empty.
 */
#include "zell_xml_tag_stack.h"

#include <new>

int zell_xml_tag_stack_push(zell_xml_tag_entry **top, const char *name)
{
    zell_xml_tag_entry *entry = new (std::nothrow) zell_xml_tag_entry;
    if (entry == nullptr)
        return 0;
    int i = 0;
    // The copy stops at 999 characters so that the terminator always fits. A longer name is cut,
    // and a closing tag written from this copy is cut the same way.
    for (; i < ZELL_XML_TAG_NAME_SIZE - 1 && name[i] != '\0'; i++)
        entry->name[i] = name[i];
    entry->name[i] = '\0';
    entry->next = *top;
    *top = entry;
    return 1;
}

zell_xml_tag_entry *zell_xml_tag_stack_pop(zell_xml_tag_entry **top)
{
    zell_xml_tag_entry *entry = *top;
    if (entry != nullptr)
        *top = entry->next;
    return entry;
}

void zell_xml_tag_stack_release(zell_xml_tag_entry **top)
{
    while (*top != nullptr)
        delete zell_xml_tag_stack_pop(top);
}
