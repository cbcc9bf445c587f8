// The demo database: accounts from the settings and the SHOP schema, a small
// order-management application with every kind of object the program shows.
#include "engine/demo/demo.h"

#include "engine/engine.h"
#include "engine/instance/instance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace vnsim {

namespace {

// Seeds the demo database and its accounts. seedDemo first settles three passwords through
// demoPasswords: an environment variable wins over demo.conf in the given folder, and a missing
// one is generated and written back to that file. It then sets the SYS and SYSTEM passwords,
// creates SHOP with its grants, and runs every kSchema statement as SHOP in array order. The
// procedure that must fail to compile follows. Last, ensureDemoOsAccount gives the
// operating-system login an externally identified OPS$ account with grants and private synonyms
// over SHOP's objects, once per database as marked in vn$meta.
#define GEN "(SELECT a.n * 1000 + b.n * 100 + c.n * 10 + d.n + 1 AS k FROM demo_digits a, demo_digits b, " \
            "demo_digits c, demo_digits d) g"

// Builds a 16-character password: the letter D, then 15 characters drawn straight from
// std::random_device. The result always passes plainPassword.
std::string randomPassword()
{
    // Letters and digits except I, O, l, 0 and 1.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::random_device rd;
    std::string p = "D"; // Oracle passwords begin with a letter
    for (int i = 0; i < 15; ++i)
        p += alphabet[rd() % (sizeof alphabet - 1)];
    return p;
}

// A password as Oracle accepts it unquoted: a letter, then letters, digits,
// '_', '$', '#'. Anything else would change the statement it goes into.
bool plainPassword(const std::string &p)
{
    // Empty, over 30 characters, or not starting with a letter fails at once. For example,
    // Secret_1 passes, while 1secret and pa ss fail.
    if (p.empty() || p.size() > 30 || !isalpha(static_cast<unsigned char>(p[0])))
        return false;
    for (char c : p)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$' && c != '#')
            return false;
    return true;
}

// Run as SHOP one by one in this order, which the data relies on. Referenced tables come before
// their foreign keys, demo_digits is filled before GEN is used and dropped after its last use, and
// the trigger follows the bulk rows, so those rows write no audit_log entries. GEN yields k from 1
// to 10000; for example, digits 0, 1, 2, 3 give 124. Each insert bounds k: 40 employees besides
// 100, 1000 customers, 200 products, 10000 orders with 10 lines each. Sequences start past those
// keys, orders_seq at 10001 and customers_seq at 1001.
const char *kSchema[] = {
    // Reference data
    "CREATE TABLE regions (region_id NUMBER(4) CONSTRAINT regions_pk PRIMARY KEY, "
    "name VARCHAR2(40) NOT NULL CONSTRAINT regions_name_uk UNIQUE)",
    "CREATE TABLE countries (country_code CHAR(2) CONSTRAINT countries_pk PRIMARY KEY, "
    "name VARCHAR2(60) NOT NULL, region_id NUMBER(4) CONSTRAINT countries_region_fk REFERENCES regions)",
    "CREATE TABLE departments (dept_id NUMBER(4) CONSTRAINT departments_pk PRIMARY KEY, "
    "name VARCHAR2(40) NOT NULL CONSTRAINT departments_name_uk UNIQUE, location VARCHAR2(40))",
    "CREATE TABLE employees (emp_id NUMBER(6) CONSTRAINT employees_pk PRIMARY KEY, "
    "first_name VARCHAR2(30), last_name VARCHAR2(30) NOT NULL, email VARCHAR2(80) CONSTRAINT "
    "employees_email_uk UNIQUE, hire_date DATE NOT NULL, salary NUMBER(9,2) CONSTRAINT employees_salary_ck "
    "CHECK (salary > 0), dept_id NUMBER(4) CONSTRAINT employees_dept_fk REFERENCES departments, "
    "manager_id NUMBER(6) CONSTRAINT employees_manager_fk REFERENCES employees)",
    "CREATE TABLE customers (customer_id NUMBER(8) CONSTRAINT customers_pk PRIMARY KEY, "
    "name VARCHAR2(80) NOT NULL, email VARCHAR2(80), country_code CHAR(2) CONSTRAINT "
    "customers_country_fk REFERENCES countries, credit_limit NUMBER(10,2) DEFAULT 1000 CONSTRAINT "
    "customers_credit_ck CHECK (credit_limit >= 0), created DATE DEFAULT SYSDATE NOT NULL)",
    "CREATE TABLE categories (category_id NUMBER(4) CONSTRAINT categories_pk PRIMARY KEY, "
    "name VARCHAR2(40) NOT NULL CONSTRAINT categories_name_uk UNIQUE, parent_id NUMBER(4) CONSTRAINT "
    "categories_parent_fk REFERENCES categories)",
    "CREATE TABLE suppliers (supplier_id NUMBER(6) CONSTRAINT suppliers_pk PRIMARY KEY, "
    "name VARCHAR2(80) NOT NULL, country_code CHAR(2) CONSTRAINT suppliers_country_fk REFERENCES countries)",
    "CREATE TABLE products (product_id NUMBER(8) CONSTRAINT products_pk PRIMARY KEY, "
    "name VARCHAR2(80) NOT NULL, category_id NUMBER(4) NOT NULL CONSTRAINT products_category_fk REFERENCES "
    "categories, supplier_id NUMBER(6) CONSTRAINT products_supplier_fk REFERENCES suppliers, "
    "list_price NUMBER(10,2) CONSTRAINT products_price_ck CHECK (list_price >= 0), "
    "status VARCHAR2(10) DEFAULT 'ACTIVE' NOT NULL CONSTRAINT products_status_ck CHECK (status IN "
    "('ACTIVE', 'RETIRED')), description CLOB)",
    "CREATE TABLE warehouses (warehouse_id NUMBER(4) CONSTRAINT warehouses_pk PRIMARY KEY, "
    "name VARCHAR2(40) NOT NULL, country_code CHAR(2) CONSTRAINT warehouses_country_fk REFERENCES countries)",
    "CREATE TABLE inventory (warehouse_id NUMBER(4) CONSTRAINT inventory_warehouse_fk REFERENCES "
    "warehouses, product_id NUMBER(8) CONSTRAINT inventory_product_fk REFERENCES products, "
    "quantity NUMBER(8) DEFAULT 0 NOT NULL CONSTRAINT inventory_quantity_ck CHECK (quantity >= 0), "
    "CONSTRAINT inventory_pk PRIMARY KEY (warehouse_id, product_id))",
    "CREATE TABLE orders (order_id NUMBER(10) CONSTRAINT orders_pk PRIMARY KEY, "
    "customer_id NUMBER(8) NOT NULL CONSTRAINT orders_customer_fk REFERENCES customers, "
    "emp_id NUMBER(6) CONSTRAINT orders_employee_fk REFERENCES employees, order_date DATE NOT NULL, "
    "status VARCHAR2(10) DEFAULT 'NEW' NOT NULL CONSTRAINT orders_status_ck CHECK (status IN ('NEW', "
    "'SHIPPED', 'CANCELLED')))",
    "CREATE TABLE order_items (order_id NUMBER(10) CONSTRAINT order_items_order_fk REFERENCES orders "
    "ON DELETE CASCADE, line_no NUMBER(4), product_id NUMBER(8) NOT NULL CONSTRAINT "
    "order_items_product_fk REFERENCES products, quantity NUMBER(6) NOT NULL CONSTRAINT "
    "order_items_quantity_ck CHECK (quantity > 0), unit_price NUMBER(10,2) NOT NULL, "
    "CONSTRAINT order_items_pk PRIMARY KEY (order_id, line_no))",
    "CREATE TABLE audit_log (log_id NUMBER(12) CONSTRAINT audit_log_pk PRIMARY KEY, "
    "table_name VARCHAR2(30) NOT NULL, action VARCHAR2(10) NOT NULL, key_value VARCHAR2(40), "
    "changed_by VARCHAR2(30), changed_at DATE)",
    // Indexes beside the keys
    "CREATE INDEX employees_dept_ix ON employees (dept_id)",
    "CREATE INDEX customers_name_ix ON customers (name)",
    "CREATE INDEX products_category_ix ON products (category_id)",
    "CREATE INDEX orders_customer_ix ON orders (customer_id, order_date)",
    "CREATE INDEX order_items_product_ix ON order_items (product_id)",
    // Sequences
    "CREATE SEQUENCE orders_seq START WITH 10001 INCREMENT BY 1 NOCACHE",
    "CREATE SEQUENCE audit_log_seq START WITH 1 INCREMENT BY 1 CACHE 20",
    "CREATE SEQUENCE customers_seq START WITH 1001 INCREMENT BY 1",
    // Rows, generated set-based from a helper table of the ten digits.
    "CREATE TABLE demo_digits (n NUMBER(1))",
    "INSERT INTO demo_digits SELECT 0 FROM dual UNION ALL SELECT 1 FROM dual UNION ALL SELECT 2 FROM dual "
    "UNION ALL SELECT 3 FROM dual UNION ALL SELECT 4 FROM dual UNION ALL SELECT 5 FROM dual UNION ALL "
    "SELECT 6 FROM dual UNION ALL SELECT 7 FROM dual UNION ALL SELECT 8 FROM dual UNION ALL SELECT 9 FROM dual",
    "INSERT INTO regions SELECT 1, 'Europe' FROM dual UNION ALL SELECT 2, 'Americas' FROM dual UNION ALL "
    "SELECT 3, 'Asia' FROM dual UNION ALL SELECT 4, 'Middle East and Africa' FROM dual",
    "INSERT INTO countries SELECT 'DE', 'Germany', 1 FROM dual UNION ALL SELECT 'FR', 'France', 1 FROM dual "
    "UNION ALL SELECT 'GB', 'United Kingdom', 1 FROM dual UNION ALL SELECT 'US', 'United States', 2 FROM dual "
    "UNION ALL SELECT 'BR', 'Brazil', 2 FROM dual UNION ALL SELECT 'JP', 'Japan', 3 FROM dual UNION ALL "
    "SELECT 'IN', 'India', 3 FROM dual UNION ALL SELECT 'ZA', 'South Africa', 4 FROM dual",
    "INSERT INTO departments SELECT 10, 'Sales', 'Tokyo' FROM dual UNION ALL SELECT 20, 'Purchasing', "
    "'Berlin' FROM dual UNION ALL SELECT 30, 'Shipping', 'Chicago' FROM dual UNION ALL SELECT 40, "
    "'Administration', 'London' FROM dual",
    "INSERT INTO employees (emp_id, first_name, last_name, email, hire_date, salary, dept_id, manager_id) "
    "VALUES (100, 'Aiko', 'Tanaka', 'aiko.tanaka@example.com', DATE '2015-04-01', 9000, 40, NULL)",
    "INSERT INTO employees (emp_id, first_name, last_name, email, hire_date, salary, dept_id, manager_id) "
    "SELECT 100 + g.k, 'First' || g.k, 'Employee ' || g.k, 'employee' || g.k || '@example.com', "
    "DATE '2016-01-01' + g.k * 30, 3000 + g.k * 50, 10 * (MOD(g.k, 4) + 1), 100 FROM " GEN " WHERE g.k <= 40",
    "INSERT INTO customers (customer_id, name, email, country_code, credit_limit, created) "
    "SELECT g.k, 'Customer ' || g.k, 'customer' || g.k || '@example.com', "
    "DECODE(MOD(g.k, 8), 0, 'DE', 1, 'FR', 2, 'GB', 3, 'US', 4, 'BR', 5, 'JP', 6, 'IN', 'ZA'), "
    "500 * MOD(g.k, 20), DATE '2020-01-01' + MOD(g.k * 7, 1500) FROM " GEN " WHERE g.k <= 1000",
    "INSERT INTO categories SELECT 1, 'Hardware', NULL FROM dual UNION ALL SELECT 2, 'Software', NULL "
    "FROM dual UNION ALL SELECT 3, 'Services', NULL FROM dual UNION ALL SELECT 4, 'Laptops', 1 FROM dual "
    "UNION ALL SELECT 5, 'Monitors', 1 FROM dual UNION ALL SELECT 6, 'Licences', 2 FROM dual",
    "INSERT INTO suppliers SELECT g.k, 'Supplier ' || g.k, DECODE(MOD(g.k, 3), 0, 'DE', 1, 'JP', 'US') "
    "FROM " GEN " WHERE g.k <= 12",
    "INSERT INTO products (product_id, name, category_id, supplier_id, list_price, status) "
    "SELECT g.k, 'Product ' || g.k, MOD(g.k, 6) + 1, MOD(g.k, 12) + 1, 10 + MOD(g.k * 37, 990), "
    "DECODE(MOD(g.k, 25), 0, 'RETIRED', 'ACTIVE') FROM " GEN " WHERE g.k <= 200",
    "INSERT INTO warehouses SELECT 1, 'Tokyo Central', 'JP' FROM dual UNION ALL SELECT 2, 'Frankfurt', 'DE' "
    "FROM dual UNION ALL SELECT 3, 'Chicago', 'US' FROM dual",
    "INSERT INTO inventory SELECT w.warehouse_id, p.product_id, MOD(p.product_id * w.warehouse_id * 13, 500) "
    "FROM warehouses w, products p",
    "INSERT INTO orders (order_id, customer_id, emp_id, order_date, status) "
    "SELECT g.k, MOD(g.k * 7, 1000) + 1, 101 + MOD(g.k, 40), DATE '2023-01-01' + MOD(g.k, 700), "
    "DECODE(MOD(g.k, 10), 0, 'CANCELLED', 1, 'NEW', 'SHIPPED') FROM " GEN " WHERE g.k <= 10000",
    "INSERT INTO order_items (order_id, line_no, product_id, quantity, unit_price) "
    "SELECT o.order_id, l.n, MOD(o.order_id * 31 + l.n * 17, 200) + 1, MOD(o.order_id + l.n, 9) + 1, "
    "10 + MOD(o.order_id * 31 + l.n * 17, 990) FROM orders o, "
    "(SELECT 1 AS n FROM dual UNION ALL SELECT 2 FROM dual UNION ALL SELECT 3 FROM dual UNION ALL "
    "SELECT 4 FROM dual UNION ALL SELECT 5 FROM dual UNION ALL SELECT 6 FROM dual UNION ALL SELECT 7 FROM dual "
    "UNION ALL SELECT 8 FROM dual UNION ALL SELECT 9 FROM dual UNION ALL SELECT 10 FROM dual) l",
    "DROP TABLE demo_digits PURGE", // a scratch table: nothing left in the recycle bin
    // Views
    "CREATE VIEW customer_orders AS SELECT c.customer_id, c.name AS customer_name, o.order_id, o.order_date, "
    "o.status FROM customers c JOIN orders o ON o.customer_id = c.customer_id",
    "CREATE VIEW order_totals AS SELECT order_id, COUNT(*) AS lines, SUM(quantity * unit_price) AS total "
    "FROM order_items GROUP BY order_id",
    "CREATE VIEW product_stock AS SELECT p.product_id, p.name, SUM(i.quantity) AS on_hand FROM products p, "
    "inventory i WHERE i.product_id = p.product_id GROUP BY p.product_id, p.name",
    // Synonyms
    "CREATE SYNONYM emp FOR shop.employees",
    "CREATE SYNONYM items FOR shop.order_items",
    // Comments
    "COMMENT ON TABLE orders IS 'Customer orders, one row per order'",
    "COMMENT ON COLUMN orders.status IS 'NEW, SHIPPED or CANCELLED'",
    "COMMENT ON TABLE order_items IS 'Order lines'",
    "COMMENT ON TABLE customers IS 'Customers of the shop'",
    // Stored code
    "CREATE OR REPLACE PACKAGE shop_api AS\n"
    "  -- Order handling for the demo schema.\n"
    "  default_status CONSTANT VARCHAR2(10) := 'NEW';\n"
    "  PROCEDURE place_order(p_customer_id IN NUMBER, p_order_id OUT NUMBER);\n"
    "  PROCEDURE add_item(p_order_id IN NUMBER, p_product_id IN NUMBER, p_quantity IN NUMBER DEFAULT 1);\n"
    "  PROCEDURE cancel_order(p_order_id IN NUMBER);\n"
    "  FUNCTION order_total(p_order_id IN NUMBER) RETURN NUMBER;\n"
    "  FUNCTION customer_order_count(p_customer_id IN NUMBER) RETURN NUMBER;\n"
    "END shop_api;",
    "CREATE OR REPLACE PACKAGE BODY shop_api AS\n"
    "  PROCEDURE place_order(p_customer_id IN NUMBER, p_order_id OUT NUMBER) IS\n"
    "  BEGIN\n"
    "    SELECT orders_seq.NEXTVAL INTO p_order_id FROM dual;\n"
    "    INSERT INTO orders (order_id, customer_id, order_date, status)\n"
    "    VALUES (p_order_id, p_customer_id, SYSDATE, default_status);\n"
    "  END place_order;\n"
    "\n"
    "  PROCEDURE add_item(p_order_id IN NUMBER, p_product_id IN NUMBER, p_quantity IN NUMBER DEFAULT 1) IS\n"
    "    v_line  NUMBER;\n"
    "    v_price products.list_price%TYPE;\n"
    "  BEGIN\n"
    "    SELECT list_price INTO v_price FROM products WHERE product_id = p_product_id;\n"
    "    SELECT NVL(MAX(line_no), 0) + 1 INTO v_line FROM order_items WHERE order_id = p_order_id;\n"
    "    INSERT INTO order_items (order_id, line_no, product_id, quantity, unit_price)\n"
    "    VALUES (p_order_id, v_line, p_product_id, p_quantity, v_price);\n"
    "  EXCEPTION\n"
    "    WHEN NO_DATA_FOUND THEN\n"
    "      RAISE_APPLICATION_ERROR(-20001, 'No product ' || p_product_id);\n"
    "  END add_item;\n"
    "\n"
    "  PROCEDURE cancel_order(p_order_id IN NUMBER) IS\n"
    "    v_found NUMBER;\n"
    "  BEGIN\n"
    "    SELECT COUNT(*) INTO v_found FROM orders WHERE order_id = p_order_id;\n"
    "    UPDATE orders SET status = 'CANCELLED' WHERE order_id = p_order_id;\n"
    "    IF v_found = 0 THEN\n"
    "      RAISE_APPLICATION_ERROR(-20002, 'No order ' || p_order_id);\n"
    "    END IF;\n"
    "  END cancel_order;\n"
    "\n"
    "  FUNCTION order_total(p_order_id IN NUMBER) RETURN NUMBER IS\n"
    "    v_total NUMBER;\n"
    "  BEGIN\n"
    "    SELECT SUM(quantity * unit_price) INTO v_total FROM order_items WHERE order_id = p_order_id;\n"
    "    RETURN NVL(v_total, 0);\n"
    "  END order_total;\n"
    "\n"
    "  FUNCTION customer_order_count(p_customer_id IN NUMBER) RETURN NUMBER IS\n"
    "    v_count NUMBER := 0;\n"
    "  BEGIN\n"
    "    FOR r IN (SELECT order_id FROM orders WHERE customer_id = p_customer_id) LOOP\n"
    "      v_count := v_count + 1;\n"
    "    END LOOP;\n"
    "    RETURN v_count;\n"
    "  END customer_order_count;\n"
    "END shop_api;",
    "CREATE OR REPLACE FUNCTION customer_credit(p_customer_id IN NUMBER) RETURN NUMBER IS\n"
    "  v_limit customers.credit_limit%TYPE;\n"
    "BEGIN\n"
    "  SELECT credit_limit INTO v_limit FROM customers WHERE customer_id = p_customer_id;\n"
    "  RETURN v_limit;\n"
    "END customer_credit;",
    "CREATE OR REPLACE TRIGGER orders_audit\n"
    "AFTER INSERT OR UPDATE OR DELETE ON orders\n"
    "FOR EACH ROW\n"
    "BEGIN\n"
    "  INSERT INTO audit_log (log_id, table_name, action, key_value, changed_by, changed_at)\n"
    "  VALUES (audit_log_seq.NEXTVAL, 'ORDERS', 'CHANGE', :new.order_id, USER, SYSDATE);\n"
    "END;",
    "CREATE OR REPLACE TYPE address_t AS OBJECT (street VARCHAR2(80), city VARCHAR2(40), "
    "postcode VARCHAR2(10))",
};

// Compiles with errors on purpose: the demo shows an invalid object.
const char *kInvalid = "CREATE OR REPLACE PROCEDURE archive_orders(p_before IN DATE) IS\n"
                       "BEGIN\n"
                       "  INSERT INTO orders_archive SELECT * FROM orders WHERE order_date < p_before;\n"
                       "  DELETE FROM orders WHERE order_date < p_before;\n"
                       "END archive_orders;";

} // namespace

// Settles the SYS, SYSTEM and SHOP passwords. An environment variable wins, then a non-empty entry
// of demo.conf in folder, and otherwise a new random one, which is saved so the next call reuses
// it.
DemoPasswords demoPasswords(const std::string &folder)
{
    std::map<std::string, std::string> conf;
    const std::string path = folder + "/demo.conf";
    {
        // A missing or unreadable file reads as no lines, leaving conf empty.
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            // The key ends at the first =, so a value may itself hold =; lines without one are
            // skipped. Only the value is trimmed, of trailing spaces and carriage returns, and a
            // repeated key keeps its last value.
            size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            std::string k = line.substr(0, eq), v = line.substr(eq + 1);
            while (!v.empty() && (v.back() == '\r' || v.back() == ' '))
                v.pop_back();
            conf[k] = v;
        }
    }
    bool write = false;
    // Returns the chosen password. Only the random branch sets write and stores the value in conf,
    // so an environment password never reaches the file and an entry already in conf stays as it
    // was.
    auto pick = [&](const char *env, const char *key) {
        if (const char *e = std::getenv(env); e && *e)
            return std::string(e);
        auto it = conf.find(key);
        if (it != conf.end() && !it->second.empty())
            return it->second;
        write = true;
        return conf[key] = randomPassword();
    };
    DemoPasswords p;
    p.sys = pick("VARNOLT_SIM_SYS_PASSWORD", "sys_password");
    p.system = pick("VARNOLT_SIM_SYSTEM_PASSWORD", "system_password");
    p.shop = pick("VARNOLT_SIM_SHOP_PASSWORD", "shop_password");
    // All three are checked whatever their source, before anything is saved or run, since seedDemo
    // puts them unquoted into its statements. A value such as pa ss from the file throws
    // ORA-00988.
    for (const std::string *v : {&p.sys, &p.system, &p.shop})
        if (!plainPassword(*v))
            throw OraError(988, "ORA-00988: missing or invalid password(s)");
    // Rewrites the whole file from conf, so keys read from it survive, listed in std::map key
    // order, while comment lines other than the heading are dropped.
    if (write) {
        // Only the owner may read the generated passwords.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The mode given to open applies only when the file is created, so fchmod sets 0600 on an
        // existing file too. A file that cannot be opened, or a short write, is passed over
        // silently.
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            std::string text = "# Passwords of the simulator's demo database (alias \"demo\").\n";
            for (auto &[k, v] : conf)
                text += k + "=" + v + "\n";
            ssize_t n = ::write(fd, text.data(), text.size());
            (void)n;
            ::close(fd);
        }
    }
    return p;
}

// Returns OPS$ plus the upper-cased login, or an empty string when the login is empty, longer than
// 26 characters, or holds anything but letters, digits and _ $ # . -. The 26 characters plus the
// four of OPS$ make 30.
std::string demoOsAccount(const std::string &osUser)
{
    // The name goes into DDL as a quoted identifier: only characters that
    // cannot end or alter it, within Oracle's 30-character limit.
    if (osUser.empty() || osUser.size() > 26)
        return {};
    for (char c : osUser)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '$' && c != '#' && c != '.' && c != '-')
            return {};
    // For example, the login j.doe-2 gives OPS$J.DOE-2.
    std::string name = "OPS$";
    for (char c : osUser)
        name += static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return name;
}

// What a DBA grants for statement statistics (the views an autotrace-style
// measurement reads), so that the demo accounts can show a plan with its
// statistics out of the box.
void grantSessionStatistics(InstanceImpl &inst, const std::string &who)
{
    // Each grant runs as SYS with who placed verbatim, so the caller supplies any quoting: the OS
    // account passes its quoted name, and seedDemo passes the plain shop.
    for (const char *view : {"V_$SESSTAT", "V_$STATNAME", "V_$MYSTAT"})
        inst.exec("SYS", std::string("GRANT SELECT ON SYS.") + view + " TO " + who);
}

// Creates, at most once per database, an account for the operating-system login with CONNECT and
// RESOURCE, the statistics views, rights on each listed SHOP object, and a private synonym for
// each under the same name.
void ensureDemoOsAccount(InstanceImpl &inst)
{
    const std::string account = demoOsAccount(loginName());
    // An empty name means the login cannot become an account, so nothing is created.
    if (account.empty())
        return;
    std::vector<std::vector<std::string>> objects;
    {
        sqlite3 *db = inst.openConnection();
        try {
            Db d(db);
            // Either a recorded os_account key or an existing user of that name stops here. The
            // key is checked for presence only, so a later login under another OS user gets no
            // account.
            if (!d.rows("SELECT 1 FROM \"vn$meta\" WHERE key = 'os_account'").empty() ||
                !d.rows("SELECT 1 FROM \"vn$users\" WHERE name = ?1", {account}).empty()) {
                sqlite3_close(db);
                return;
            }
            // Read before anything is created, in object_id order; indexes, synonyms, triggers and
            // package bodies are not in the list.
            objects = d.rows("SELECT name, type FROM \"vn$objects\" WHERE owner = 'SHOP' AND type IN ('TABLE', "
                             "'VIEW', 'SEQUENCE', 'PROCEDURE', 'FUNCTION', 'PACKAGE', 'TYPE') ORDER BY object_id");
        } catch (...) {
            // The connection is closed on every path, and the error is then rethrown.
            sqlite3_close(db);
            throw;
        }
        sqlite3_close(db);
    }
    const std::string who = "\"" + account + "\"";
    inst.exec("SYS", "CREATE USER " + who + " IDENTIFIED EXTERNALLY");
    inst.exec("SYS", "GRANT CONNECT, RESOURCE TO " + who);
    grantSessionStatistics(inst, who);
    for (auto &o : objects) {
        const std::string &type = o[1], object = "SHOP.\"" + o[0] + "\"";
        // Tables get full DML, views and sequences get SELECT, and procedures, functions, packages
        // and types get EXECUTE.
        std::string rights = type == "TABLE"                        ? "SELECT, INSERT, UPDATE, DELETE"
                             : type == "VIEW" || type == "SEQUENCE" ? "SELECT"
                                                                    : "EXECUTE";
        // Granted as SHOP, the owner of the objects.
        inst.exec("SHOP", "GRANT " + rights + " ON " + object + " TO " + who);
        // Its own synonyms let the account name the application's objects
        // as the application does.
        inst.exec("SYS", "CREATE SYNONYM " + who + ".\"" + o[0] + "\" FOR " + object);
    }
    // The marker is written only after every grant and synonym has run, so an error partway leaves
    // none.
    sqlite3 *db = inst.openConnection();
    try {
        Db(db).rows("INSERT OR REPLACE INTO \"vn$meta\" VALUES ('os_account', ?1)", {account});
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

// Passwords come first, so an invalid one throws before any statement runs. The accounts, SHOP's
// schema and the failing procedure follow, and the OS account comes last.
void seedDemo(InstanceImpl &inst, const std::string &folder)
{
    DemoPasswords p = demoPasswords(folder);
    // The passwords go in unquoted, which plainPassword makes possible.
    inst.exec("SYS", "ALTER USER sys IDENTIFIED BY " + p.sys);
    inst.exec("SYS", "ALTER USER system IDENTIFIED BY " + p.system);
    inst.exec("SYS", "CREATE USER shop IDENTIFIED BY " + p.shop);
    inst.exec("SYS", "GRANT CONNECT, RESOURCE TO shop");
    // The schema creates views and synonyms, and the public synonym below needs CREATE PUBLIC
    // SYNONYM.
    inst.exec("SYS", "GRANT CREATE VIEW, CREATE SYNONYM, CREATE PUBLIC SYNONYM TO shop");
    grantSessionStatistics(inst, "shop");
    for (const char *sql : kSchema)
        inst.exec("SHOP", sql);
    // Made after kSchema, since it points at products.
    inst.exec("SHOP", "CREATE PUBLIC SYNONYM shop_products FOR shop.products");
    // Lets every user read products, which the public synonym shop_products names.
    inst.exec("SHOP", "GRANT SELECT ON products TO PUBLIC");
    // archive_orders inserts into orders_archive, which nothing here creates, so it compiles with
    // errors. The code 24344 is expected and swallowed; any other error propagates.
    try {
        inst.exec("SHOP", kInvalid);
    } catch (const OraError &e) {
        if (e.code != 24344)
            throw;
    }
    // Runs after every SHOP object exists, since it grants on them and creates synonyms for them.
    ensureDemoOsAccount(inst);
}

} // namespace vnsim
