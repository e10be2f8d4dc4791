#pragma once
// Identifiers, property types, labels and keys of the address book. Labels and keys carry the
// phone platform's published values so that payloads interoperate with other implementations.
#include <cstdint>
#include <string_view>

using ABPropertyID = int32_t;
using ABPropertyType = uint32_t;
using ABRecordID = int32_t;
using ABMultiValueIdentifier = int32_t;
using CFIndex = long;

inline constexpr ABRecordID kABRecordInvalidID = -1;
inline constexpr ABPropertyID kABPropertyInvalidID = -1;
inline constexpr ABMultiValueIdentifier kABMultiValueInvalidIdentifier = -1;

// Errors of the address book: the domain and codes of the CFError it gives back.
inline constexpr const char* kABAddressBookErrorDomain = "ABAddressBookErrorDomain";
inline constexpr int64_t kABInvalidValueError = 1;     // a value of the wrong kind for a property
inline constexpr int64_t kABInvalidPropertyError = 2;  // an unknown property identifier
inline constexpr int64_t kABInvalidImageError = 3;     // image bytes that are not PNG, JPEG or GIF
inline constexpr int64_t kABRecordInOtherBookError = 4;  // a record that another book holds
inline constexpr int64_t kABStoreError = 5;  // the store could not be opened, read or written
// A save refused because a person it writes was changed (or a name it adds was taken) by someone
// else since it was read: nothing was written; read again, merge afresh, save again.
inline constexpr int64_t kABConflictError = 6;

inline constexpr ABPropertyType kABInvalidPropertyType = 0x0;
inline constexpr ABPropertyType kABStringPropertyType = 0x1;
inline constexpr ABPropertyType kABIntegerPropertyType = 0x2;
inline constexpr ABPropertyType kABRealPropertyType = 0x3;
inline constexpr ABPropertyType kABDateTimePropertyType = 0x4;
inline constexpr ABPropertyType kABDictionaryPropertyType = 0x5;
inline constexpr ABPropertyType kABMultiValueMask = 0x100;
inline constexpr ABPropertyType kABMultiStringPropertyType = 0x101;
inline constexpr ABPropertyType kABMultiIntegerPropertyType = 0x102;
inline constexpr ABPropertyType kABMultiRealPropertyType = 0x103;
inline constexpr ABPropertyType kABMultiDateTimePropertyType = 0x104;
inline constexpr ABPropertyType kABMultiDictionaryPropertyType = 0x105;

// The 22 person properties.
inline constexpr ABPropertyID kABPersonFirstNameProperty = 0;
inline constexpr ABPropertyID kABPersonLastNameProperty = 1;
inline constexpr ABPropertyID kABPersonMiddleNameProperty = 2;
inline constexpr ABPropertyID kABPersonPrefixProperty = 3;
inline constexpr ABPropertyID kABPersonSuffixProperty = 4;
inline constexpr ABPropertyID kABPersonNicknameProperty = 5;
inline constexpr ABPropertyID kABPersonFirstNamePhoneticProperty = 6;
inline constexpr ABPropertyID kABPersonLastNamePhoneticProperty = 7;
inline constexpr ABPropertyID kABPersonMiddleNamePhoneticProperty = 8;
inline constexpr ABPropertyID kABPersonOrganizationProperty = 9;
inline constexpr ABPropertyID kABPersonJobTitleProperty = 10;
inline constexpr ABPropertyID kABPersonDepartmentProperty = 11;
inline constexpr ABPropertyID kABPersonEmailProperty = 12;
inline constexpr ABPropertyID kABPersonBirthdayProperty = 13;
inline constexpr ABPropertyID kABPersonNoteProperty = 14;
inline constexpr ABPropertyID kABPersonAddressProperty = 15;
inline constexpr ABPropertyID kABPersonDateProperty = 16;
inline constexpr ABPropertyID kABPersonKindProperty = 17;
inline constexpr ABPropertyID kABPersonPhoneProperty = 18;
inline constexpr ABPropertyID kABPersonInstantMessageProperty = 19;
inline constexpr ABPropertyID kABPersonURLProperty = 20;
inline constexpr ABPropertyID kABPersonRelatedNamesProperty = 21;
inline constexpr int kABPersonPropertyCount = 22;

// kABPersonKindProperty values (integers).
inline constexpr int64_t kABPersonKindPerson = 0;
inline constexpr int64_t kABPersonKindOrganization = 1;

// Generic labels.
inline constexpr std::string_view kABWorkLabel = "_$!<Work>!$_";
inline constexpr std::string_view kABHomeLabel = "_$!<Home>!$_";
inline constexpr std::string_view kABOtherLabel = "_$!<Other>!$_";
// Phone labels.
inline constexpr std::string_view kABPersonPhoneMobileLabel = "_$!<Mobile>!$_";
inline constexpr std::string_view kABPersonPhoneMainLabel = "_$!<Main>!$_";
inline constexpr std::string_view kABPersonPhonePagerLabel = "_$!<Pager>!$_";
inline constexpr std::string_view kABPersonPhoneWorkFAXLabel = "_$!<WorkFAX>!$_";
inline constexpr std::string_view kABPersonPhoneHomeFAXLabel = "_$!<HomeFAX>!$_";
// URL and date labels.
inline constexpr std::string_view kABPersonHomePageLabel = "_$!<HomePage>!$_";
inline constexpr std::string_view kABPersonAnniversaryLabel = "_$!<Anniversary>!$_";
// Related-name labels.
inline constexpr std::string_view kABPersonMotherLabel = "_$!<Mother>!$_";
inline constexpr std::string_view kABPersonFatherLabel = "_$!<Father>!$_";
inline constexpr std::string_view kABPersonParentLabel = "_$!<Parent>!$_";
inline constexpr std::string_view kABPersonSisterLabel = "_$!<Sister>!$_";
inline constexpr std::string_view kABPersonBrotherLabel = "_$!<Brother>!$_";
inline constexpr std::string_view kABPersonChildLabel = "_$!<Child>!$_";
inline constexpr std::string_view kABPersonFriendLabel = "_$!<Friend>!$_";
inline constexpr std::string_view kABPersonSpouseLabel = "_$!<Spouse>!$_";
inline constexpr std::string_view kABPersonPartnerLabel = "_$!<Partner>!$_";
inline constexpr std::string_view kABPersonManagerLabel = "_$!<Manager>!$_";
inline constexpr std::string_view kABPersonAssistantLabel = "_$!<Assistant>!$_";

// Keys of an address entry (a dictionary of texts).
inline constexpr std::string_view kABPersonAddressStreetKey = "Street";
inline constexpr std::string_view kABPersonAddressCityKey = "City";
inline constexpr std::string_view kABPersonAddressStateKey = "State";
inline constexpr std::string_view kABPersonAddressZIPKey = "ZIP";
inline constexpr std::string_view kABPersonAddressCountryKey = "Country";
inline constexpr std::string_view kABPersonAddressCountryCodeKey = "CountryCode";

// Keys and service names of an instant-message entry (a dictionary of texts).
inline constexpr std::string_view kABPersonInstantMessageServiceKey = "service";
inline constexpr std::string_view kABPersonInstantMessageUsernameKey = "username";
inline constexpr std::string_view kABPersonInstantMessageServiceYahoo = "Yahoo";
inline constexpr std::string_view kABPersonInstantMessageServiceJabber = "Jabber";
inline constexpr std::string_view kABPersonInstantMessageServiceMSN = "MSN";
inline constexpr std::string_view kABPersonInstantMessageServiceICQ = "ICQ";
inline constexpr std::string_view kABPersonInstantMessageServiceAIM = "AIM";
