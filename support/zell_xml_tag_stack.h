#ifndef ZELL_XML_TAG_STACK_H
#define ZELL_XML_TAG_STACK_H

enum { ZELL_XML_TAG_NAME_SIZE = 1000 };

// One open element of an XML reader or writer. Entries are allocated one by
// one and owned by the reader or writer holding the stack.
struct zell_xml_tag_entry {
    char name[ZELL_XML_TAG_NAME_SIZE];
    zell_xml_tag_entry *next;
};

// Pushes a copy of name, cut to 999 characters. 0 when memory runs out.
int zell_xml_tag_stack_push(zell_xml_tag_entry **top, const char *name);
// Unlinks the top entry and returns it; the caller releases it with delete.
// Null when the stack is empty.
zell_xml_tag_entry *zell_xml_tag_stack_pop(zell_xml_tag_entry **top);
void zell_xml_tag_stack_release(zell_xml_tag_entry **top);

#endif
