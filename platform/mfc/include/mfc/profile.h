/*
** Profile store: the per-user settings a program keeps in sections of
** named values.  MemoryProfile holds them for the life of the object
** (tests); IniProfile keeps them in an INI file, written back after
** every change.
*/
#ifndef MFC_PROFILE_H
#define MFC_PROFILE_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace mfc {

class Profile {
 public:
  virtual ~Profile() = default;
  /* A value that is missing or not a decimal integer gives def. */
  int32_t GetInt(const std::string &section, const std::string &key, int32_t def) const;
  std::string GetString(const std::string &section, const std::string &key,
                        const std::string &def) const;
  /* False when the value could not be stored, or would not read back
  ** as written: a line break in any of the three, a key holding '=' or
  ** starting with ';' or '['. */
  bool WriteInt(const std::string &section, const std::string &key, int32_t value);
  bool WriteString(const std::string &section, const std::string &key, const std::string &value);
  bool Has(const std::string &section, const std::string &key) const;

 protected:
  virtual bool Save() { return true; }
  std::map<std::pair<std::string, std::string>, std::string> values_;
};

class MemoryProfile : public Profile {};

class IniProfile : public Profile {
 public:
  /* Loads path when it exists; a missing file is an empty profile. */
  explicit IniProfile(std::string path);
  const std::string &path() const { return path_; }

 protected:
  bool Save() override;

 private:
  std::string path_;
};

/* The INI file of a program: $XDG_CONFIG_HOME (or $HOME/.config), then
** the company and program names as folder and file ("QORVAL" and
** "TAVO SECTORPACK" give .../QORVAL/TAVO SECTORPACK.ini). */
std::string DefaultProfilePath(const std::string &company, const std::string &program);

}  // namespace mfc

#endif
