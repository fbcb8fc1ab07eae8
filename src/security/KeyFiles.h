// Key material handed to the libraries at run time: files named by ORVEX_ environment
// variables replace the built-in tables. Stateless; any thread (the environment is read at
// every call, so a key file can be swapped between sessions). Nothing here prints a key.
#ifndef ORVEX_SECURITY_KEYFILES_H
#define ORVEX_SECURITY_KEYFILES_H

struct rsa_st;

// PEM private key of the handshake (1024 bits); replaces the built-in pair.
#define ORVEX_ENV_HANDSHAKE_KEY "ORVEX_HANDSHAKE_KEY_FILE"
// PEM public key of the terminal-information receiver (2048 bits).
#define ORVEX_ENV_COLLECT_RSA_KEY "ORVEX_COLLECT_RSA_KEY_FILE"
// 32 hexadecimal digits: the terminal-information AES-128 key.
#define ORVEX_ENV_COLLECT_AES_KEY "ORVEX_COLLECT_AES_KEY_FILE"
// 16 hexadecimal digits: the constant that completes the key of PasswordEncrypt.
#define ORVEX_ENV_PASSWORD_CONSTANT "ORVEX_PASSWORD_CONSTANT_FILE"

// Results of the loaders below.
const int KEY_FILE_NOT_SET = 0; // variable unset or empty: use the built-in material
const int KEY_FILE_LOADED = 1;
const int KEY_FILE_BAD = -1; // set, but unreadable or of the wrong form: use no key at all

// A new RSA object with the whole handshake key pair (caller frees) in *rsa when loaded.
int LoadHandshakeKeyFile(rsa_st **rsa);

// Sets modulus and exponent of the collection key on rsa (and a zero private exponent).
int LoadCollectRsaKeyFile(rsa_st *rsa);

// Fills length bytes from a file of 2 * length hexadecimal digits named by variable.
int LoadHexKeyFile(const char *variable, unsigned char *key, int length);

#endif
