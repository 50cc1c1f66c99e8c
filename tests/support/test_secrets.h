#pragma once

// The secrets the tests hand to the code under test, in one place. With RAVLO_LOG_FILE set, CI
// runs the suite and scripts/scan-secrets fails when one of these values appears in the log or in
// a database file the tests kept. Keep each value distinctive (six characters or more, likely
// nowhere else), one definition per line in this form, so that the scan can read it.
namespace ravlo::test::secrets {

inline constexpr char clientSecret[] = "test-secret";
// The client secret of the API client's own tests.
inline constexpr char apiClientSecret[] = "client-secret-0123";
inline constexpr char posClientSecret[] = "pos-secret";
// Every access token the fake authority issues starts so.
inline constexpr char accessTokenPrefix[] = "fake-token-";
inline constexpr char tokenPin[] = "461937";
inline constexpr char posPresharedKey[] = "pre-shared-key-1";
// The bearer credential of the fake cloud service.
inline constexpr char cloudCredential[] = "cloud-credential-0123456789";
inline constexpr char backupPassword[] = "backup-pass-3152";

} // namespace ravlo::test::secrets
