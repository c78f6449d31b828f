#ifndef PF_APPSETTINGS_H
#define PF_APPSETTINGS_H

#include <lang/Object.h>
#include <lang/Ptr.h>
#include <string>

namespace pf
{
class AppSettingsImpl;

/**
 * Read-only boolean settings from the user defaults: nothing of them is
 * kept, so a kill loses nothing. Each read sees the values this process set
 * last, or the file anew once another program changed it; none waits for
 * the disk (UserDefaults::synchronise() does).
 */
class AppSettings : public lang::Object
{
public:
	AppSettings();
	~AppSettings() override;

	/** True when the key has any value. */
	bool isBoolean(const std::string& key) const;
	/** The key's boolean value; a missing key reads false. */
	bool getBoolean(const std::string& key) const;

private:
	lang::Ptr<AppSettingsImpl> m_this;
};
}

#endif
