/*
 * Reads a text data file's locale codes and, on demand, one text group per locale, caching loaded
 * groups by locale. Two layouts are read: a headerless one, where a fixed prefix lists the locales
 * and an offset table, and a chunked one, where TEXT chunks hold LDAT, LIDS and TXGP sub-chunks.
 * loadLocaleCodes must run first, because loading and releasing check each locale against its
 * list. The pseudo-locale "ALL" loads or releases every locale at once.
 */
#include "ContentFile.h"
#include <game/TextGroupSet.h>
#include <io/IOException.h>
#include <lang/Exception.h>
#include <lang/Format.h>
#include <lang/throwError.h>
#include <algorithm>

namespace game
{
namespace
{
[[noreturn]] void localeError(const char* what, const std::string& locale)
{
	lang::throwError(lang::Exception(lang::Format(std::string("Trying to ") + what + ". Language: \"{0}\"", locale)));
}

std::vector<std::string> readStrings(io::DataInputStream& in, int count)
{
	std::vector<std::string> out;
	for (int i = 0; i < count; ++i)
		out.push_back(in.readUTF());
	return out;
}
}

TextGroupSet::TextGroupSet(const std::string& path) : m_path(path) {}

TextGroupSet::~TextGroupSet() {}

bool TextGroupSet::hasLocale(const std::string& locale) const
{
	return std::find(m_locales.begin(), m_locales.end(), locale) != m_locales.end();
}

void TextGroupSet::loadLocaleCodes()
{
	ContentFile file(m_path);
	io::DataInputStream& in = file.in();
	if (!file.readHeader())
	{
		in.readByte();
		in.readInt();
		// The headerless layout skips a byte and an int, then reads a char-sized count of locale
		// strings.
		const int count = in.readChar();
		m_locales = readStrings(in, count);
		return;
	}
	int tag = 0, size = 0;
	while (file.nextChunkOf(ContentTag::TEXT, 1, 1))
	{
		// The sub-chunks run to the end of the data.
		while (file.nextChunk(&tag, &size))
		{
			if (tag == int(ContentTag::LDAT))
				m_locales = readStrings(in, in.readShort());
			else
				file.skip(size);
		}
	}
}

TextGroup* TextGroupSet::loadTextGroup(const std::string& locale)
{
	if (locale == "ALL")
	{
		TextGroup* first = nullptr;
		// Returns the group of the first listed locale, or null when no locale is listed.
		const std::vector<std::string> locales = m_locales;
		for (const std::string& code : locales)
		{
			TextGroup* group = loadTextGroup(code);
			if (!first)
				first = group;
		}
		return first;
	}
	const auto found = std::find(m_locales.begin(), m_locales.end(), locale);
	if (found == m_locales.end())
		localeError("load TextGroup for language not present in data file", locale);
	// The locale's position picks its group: the index-th offset in the headerless layout, or the
	// index-th TXGP chunk in the chunked one.
	const int index = int(found - m_locales.begin());

	ContentFile file(m_path);
	io::DataInputStream& in = file.in();
	auto readGroup = [&](const std::vector<std::string>& ids) {
		lang::Ptr<TextGroup> group = new TextGroup;
		for (const std::string& id : ids)
			group->set(id, in.readUTF());
		// A reload replaces the group already cached for the locale.
		m_groups[locale] = group;
		return group.ptr();
	};
	if (!file.readHeader())
	{
		in.readByte();
		file.skip(in.readInt());
		const std::vector<std::string> ids = readStrings(in, in.readShort());
		// Skips index ints of the offset table, then reads the locale's int and skips that many
		// bytes: for index 2, 8 bytes are skipped before the third int is read.
		file.skip(4 * index);
		file.skip(in.readInt());
		return readGroup(ids);
	}
	std::vector<std::string> ids;
	bool haveIds = false;
	int tag = 0, size = 0;
	while (file.nextChunkOf(ContentTag::TEXT, 1, 1))
	{
		int group = 0;
		while (file.nextChunk(&tag, &size))
		{
			if (tag == int(ContentTag::LIDS))
			{
				ids = readStrings(in, in.readShort());
				haveIds = true;
			}
			else if (tag == int(ContentTag::TXGP))
			{
				// The ids must come first, because each group's strings are read one per id, in
				// the ids' order.
				if (!haveIds)
					lang::throwError(io::IOException(lang::Format("Missing LIDS chunk before TXGP chunk in file {0}", m_path)));
				if (group++ == index)
					return readGroup(ids);
				file.skip(size);
			}
			else
			{
				file.skip(size);
			}
		}
	}
	// Returns null when the file holds fewer TXGP chunks than the locale's index plus one.
	return nullptr;
}

void TextGroupSet::releaseTextGroup(const std::string& locale)
{
	if (locale == "ALL")
	{
		m_groups.clear();
		return;
	}
	// An unknown locale throws, but a known locale that is not loaded is no error.
	if (!hasLocale(locale))
		localeError("release TextGroup for language not present in data file", locale);
	m_groups.erase(locale);
}

TextGroup* TextGroupSet::findTextGroup(const std::string& locale) const
{
	auto it = m_groups.find(locale);
	return it == m_groups.end() ? nullptr : it->second.ptr();
}

std::vector<std::string> TextGroupSet::loadedLocales() const
{
	std::vector<std::string> loaded;
	// Listed in the file's locale order, not in load order.
	for (const std::string& code : m_locales)
		if (m_groups.count(code))
			loaded.push_back(code);
	return loaded;
}

TextGroup* TextGroupSet::getTextGroup(const std::string& locale)
{
	if (TextGroup* group = findTextGroup(locale))
		return group;
	// Never returns null: a missing group throws, and the message tells a known but unloaded
	// locale from an unknown one.
	if (hasLocale(locale))
		localeError("get TextGroup for language which is not loaded", locale);
	localeError("get TextGroup for language not present in data file", locale);
}
}
