;;; emacs-compilation.el --- qzlex --column-unit=display in Emacs's compilation mode  -*- lexical-binding: t -*-
;; Runs qzlex --check --column-unit=display on columns.qz, whose errors follow tabs, wide and multi-byte
;; characters and a combining mark on their lines, reads its diagnostics into a buffer in
;; compilation-mode with its default regular expressions, and checks that compile-goto-error on each
;; diagnostic puts point on the byte that qzlex's JSON output gives for that error. Run as
;;   QZLEX_PATH=... QZ_FIXTURE=.../columns.qz emacs --batch -Q -l emacs-compilation.el

(require 'compile)

(defun qz-required-environment (name)
  (or (getenv name) (error "%s is not set" name)))

(defconst qz-qzlex (qz-required-environment "QZLEX_PATH"))
(defconst qz-fixture (qz-required-environment "QZ_FIXTURE"))

(defun qz-run (stderr &rest arguments)
  "Runs qzlex in the fixture's folder; its standard output, and its standard error when STDERR."
  (with-temp-buffer
    (let ((default-directory (file-name-directory qz-fixture))
          (coding-system-for-read 'utf-8-unix))
      (apply #'call-process qz-qzlex nil (list t stderr) nil arguments))
    (buffer-string)))

(defun qz-expected-indexes (file)
  "The byte index of each lexical error of FILE, as qzlex's JSON gives them."
  (let* ((document (json-parse-string (qz-run nil "--format=json" "--check" "--" file) :array-type 'list))
         (errors (gethash "errors" (car document))))
    (mapcar (lambda (error) (gethash "index" error)) errors)))

(defun qz-check ()
  (let* ((file (file-name-nondirectory qz-fixture))
         (expected (qz-expected-indexes file))
         (output (qz-run t "--check" "--column-unit=display" "--color=never" "--" file))
         (failures 0))
    (when (null expected)
      (error "qzlex found no error in %s" file))
    (with-current-buffer (get-buffer-create "*qzlex*")
      ;; A heading line, as M-x compile writes one, so that the first diagnostic is the next error.
      (insert "qzlex --check --column-unit=display " file "\n" output)
      (setq default-directory (file-name-directory qz-fixture))
      (compilation-mode)
      (goto-char (point-min))
      (dolist (index expected)
        (compilation-next-error 1)
        (let ((diagnostic (buffer-substring (line-beginning-position) (line-end-position))))
          (save-current-buffer
            (compile-goto-error)
            (let ((landed (1- (position-bytes (point)))))
              (if (= landed index)
                  (message "ok: %s" diagnostic)
                (setq failures (1+ failures))
                (message "FAIL: %s: landed on byte %d, the error is at byte %d" diagnostic landed index)))))))
    (message "%d of %d diagnostics landed wrong" failures (length expected))
    (kill-emacs (if (= failures 0) 0 1))))

(condition-case failure
    (qz-check)
  (error (message "FAIL: %S" failure) (kill-emacs 1)))

;;; emacs-compilation.el ends here
