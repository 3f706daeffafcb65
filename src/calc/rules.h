#pragma once

// Every penalty, interest and calendar rule of the tax bills.

#include "calc/city_rules.h"
#include "calc/date.h"
#include "calc/decimal.h"
#include "calc/interest.h"
#include "calc/jurisdiction_rules.h"
#include "calc/legacy_number.h"
#include "calc/penalty.h"
#include "calc/penalty_calendar.h"
