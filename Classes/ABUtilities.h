#pragma once
// Label rules: which detail group (work, home, private, other) a multi-value label belongs to,
// whether a person record holds details of a group, and finding entries in a multi-value by label
// and value. None of these changes a record.
#include <optional>
#include <string>

#include "AddressBook/ABRecord.h"

// A label is a text or absent.
using ABLabel = std::optional<std::string>;
using ABLabelTest = bool (*)(const ABLabel& label);

// The general group: mobile, main and pager phone numbers and the home page. It is no detail
// group; its entries always go out.
bool ABGeneralLabel(const ABLabel& label);
bool ABWorkLabel(const ABLabel& label);
bool ABHomeLabel(const ABLabel& label);
bool ABPrivateLabel(const ABLabel& label);
// Everything the four tests above refuse: the platform's "other" label, the user's own labels
// and the absent label.
bool ABOtherLabel(const ABLabel& label);

// Whether the person's multi-value of the property has an entry whose label passes the test.
bool ABHasLabel(ABLabelTest test, ABPropertyID property, const ABRecordRef& person);
// ABHasLabel over email, phone, address, related names, URL, instant message and date, in that
// order, stopping at the first yes.
bool ABHasMultiPropertiesWithLabel(ABLabelTest test, const ABRecordRef& person);

bool ABHasWorkProperties(const ABRecordRef& person);
bool ABHasHomeProperties(const ABRecordRef& person);
bool ABHasPrivateProperties(const ABRecordRef& person);
bool ABHasOtherProperties(const ABRecordRef& person);
bool ABHasImage(const ABRecordRef& person);
bool ABHasNotes(const ABRecordRef& person);

// The index of the first entry at or after start whose label matches (both absent, or both
// present and equal) and, when a value is wanted (not null), whose value equals it; -1 when there
// is none. An absent wanted label matches only entries without a label.
CFIndex ABMultiFind(const ABMultiValueRef& multiValue, const ABLabel& label, const Value& value,
                    CFIndex start);
CFIndex ABMultiFindLabel(const ABMultiValueRef& multiValue, const ABLabel& label, CFIndex start);
