#include <gtest/gtest.h>

#include <cstring>

#include "module/module_record.h"
#include "module/module_state.h"

TEST(ModuleRecord, HasVersionNameAndRequiredData) {
  ResetModuleState();
  ModuleRecord* record = QueryModule();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record, QueryModule());
  EXPECT_EQ(record->version, 2);
  EXPECT_EQ(record->requiredData, 3);
  EXPECT_EQ(std::strncmp(record->name, "ravlo :: ", 9), 0);
}
