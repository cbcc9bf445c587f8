#pragma once
// The demo database: the alias "demo" opens <simulator folder>/demo.db and
// creates it on first use with SYS, SYSTEM and the application schema SHOP.

#include <string>

namespace vnsim {

class InstanceImpl;

// The alias that creates the demo database on first use.
inline const char *demoAlias() { return "demo"; }

// Passwords of the demo accounts, from the settings: the environment
// variables VARNOLT_SIM_SYS_PASSWORD, VARNOLT_SIM_SYSTEM_PASSWORD and
// VARNOLT_SIM_SHOP_PASSWORD, else <folder>/demo.conf ("sys_password=...",
// "system_password=...", "shop_password=..."); a password set nowhere is
// generated at random and written to demo.conf (owner-only permissions),
// so that no password is built into the program.
struct DemoPasswords {
    std::string sys, system, shop;
};
DemoPasswords demoPasswords(const std::string &folder);

// Creates the accounts and the SHOP schema in a fresh database.
void seedDemo(InstanceImpl &instance, const std::string &folder);

// The account of the operating-system user running the program: OPS$<name>
// IDENTIFIED EXTERNALLY (the os_authent_prefix rule), granted the SHOP
// schema's objects with synonyms of its own, so that a logon as "/" works on
// the demo database. Made once per database (a database made before it had
// the account gets it when next opened); an account the DBA dropped stays
// dropped, and the database never gets one for another OS user. Empty when the user's name cannot be an Oracle user name.
std::string demoOsAccount(const std::string &osUser);
void ensureDemoOsAccount(InstanceImpl &instance);

} // namespace vnsim
