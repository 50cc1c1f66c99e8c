#pragma once

#include "data/local/database/database_fixture.h"

#include "support/fake_authority_client.h"

namespace ravlo::test {

// A fresh database file and an API client of the fake authority.
class AuthorityRepositoryTest : public DatabaseTest, protected FakeAuthorityClient
{
};

} // namespace ravlo::test
