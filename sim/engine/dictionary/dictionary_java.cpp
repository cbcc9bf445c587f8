// The views of stored Java: ALL_JAVA_CLASSES over the classes the Java
// sources define (plsql/javaclasses.*).
#include "engine/dictionary/dictionary.h"

namespace vnsim {

void addJavaViews(std::vector<DictView> &out)
{
    DictView c = declareView("JAVA_CLASSES", "AUD");
    c.since = 90200;
    // The class file version follows the release's JVM (1.3, 1.4, 5).
    c.sourceFn = [](const DictSession &s) {
        const char *major = s.version >= 110000 ? "49" : s.version >= 100000 ? "48" : "46";
        return std::string("SELECT j.*, ") + major + " AS major FROM \"vn$javaclasses\" j";
    };
    c.allFilter = "{VISIBLE:owner,name,'JAVA CLASS'}";
    c.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"NAME", dictVarchar(4000), "name"},
              {"MAJOR", dictNumber(), "major"},
              {"MINOR", dictNumber(), "0"},
              {"KIND", dictVarchar(9), "kind"},
              {"ACCESSIBILITY", dictVarchar(6), "accessibility"},
              {"IS_INNER", dictVarchar(3), "is_inner"},
              {"IS_ABSTRACT", dictVarchar(3), "is_abstract"},
              {"IS_FINAL", dictVarchar(3), "is_final"},
              {"IS_DEBUG", dictVarchar(3), "'NO'"},
              {"SOURCE", dictVarchar(4000), "source_name"},
              {"SUPER", dictVarchar(4000), "super"},
              {"OUTER", dictVarchar(4000), "outer_name"}};
    out.push_back(c);
}

} // namespace vnsim
