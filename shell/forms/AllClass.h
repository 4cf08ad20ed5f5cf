#pragma once
// The root of the utility classes: one shared instance of each, created on
// first use and kept until the program ends. The utilities hold no data; the
// database is the program's, handed to the rules as it is.
#include "base/DatetimeBase.h"
#include "base/FileBase.h"
#include "widgets/FormBase.h"
#include "domain/Database.h"
#include "print/GridExport.h"

namespace tw {

class TclassAllClass {
public:
    static TclassAllClass &instance()
    {
        static TclassAllClass root;
        return root;
    }

    TDM *DataType() const { return databaseOrNull(); }
    TclassDatetimeBase &DatetimeBase() { return datetime_; }
    TclassFileBase &FileBase() { return file_; }
    TclassForm &Form() { return form_; }
    TclassFormBase &FormBase() { return formBase_; }

private:
    TclassAllClass() = default;
    TclassDatetimeBase datetime_;
    TclassFileBase file_;
    TclassForm form_;
    TclassFormBase formBase_;
};

} // namespace tw
